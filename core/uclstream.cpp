#include "core/uclstream.h"

#include <ucl/ucl.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/endian.h"
#include "platform/exceptions.h"

namespace tarq {
namespace {

void InitUcl() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (ucl_init() != UCL_E_OK) throw Exception("The UCL library does not initialise");
  });
}

// NRV2E's worst case for incompressible input.
size_t PackedBound(size_t size) { return size + size / 8 + 256; }

[[noreturn]] void DataError() { throw EFormatError("UCL data error"); }

// Reads up to count bytes, fewer only at the end of the source.
size_t ReadFully(TStream& source, uint8_t* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const int64_t n = source.Read(buffer + done, static_cast<int64_t>(count - done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Appends the block's length and packed bytes to out; a block whose packed
// form exceeds maxPacked is split in halves.
void AppendPacked(std::vector<uint8_t>& out, std::vector<uint8_t>& scratch, const uint8_t* data,
                  size_t size, int level, size_t maxPacked) {
  scratch.resize(PackedBound(size));
  ucl_uint packedSize = static_cast<ucl_uint>(scratch.size());
  if (ucl_nrv2e_99_compress(data, static_cast<ucl_uint>(size), scratch.data(), &packedSize, nullptr,
                            level, nullptr, nullptr) != UCL_E_OK) {
    throw EStreamError("UCL compression failed");
  }
  if (packedSize > maxPacked && size > 1) {
    const size_t half = size / 2;
    AppendPacked(out, scratch, data, half, level, maxPacked);
    AppendPacked(out, scratch, data + half, size - half, level, maxPacked);
    return;
  }
  uint8_t length[4];
  PutLE32(length, packedSize);
  out.insert(out.end(), length, length + 4);
  out.insert(out.end(), scratch.data(), scratch.data() + packedSize);
}

// Below this many whole blocks in one write, threads cost more than they save.
constexpr size_t kBlocksPerThread = 4;
constexpr unsigned kMaxPackThreads = 8;

}  // namespace

namespace {

// A block's worst case with its length, split as AppendPacked splits it.
int64_t WorstBlock(int64_t size, size_t maxPacked) {
  const int64_t packed = static_cast<int64_t>(PackedBound(static_cast<size_t>(size)));
  if (packed <= static_cast<int64_t>(maxPacked) || size <= 1) return packed + 4;
  return WorstBlock(size / 2, maxPacked) + WorstBlock(size - size / 2, maxPacked);
}

}  // namespace

int64_t UclPackedBound(int64_t size, size_t blockSize, size_t maxPacked) {
  const auto block = static_cast<int64_t>(blockSize);
  const int64_t tail = size % block;
  return size / block * WorstBlock(block, maxPacked) + (tail > 0 ? WorstBlock(tail, maxPacked) : 0);
}

TUclCompressionStream::TUclCompressionStream(TStream& target, int level, size_t blockSize,
                                             size_t maxPacked)
    : target_(target), level_(level), blockSize_(blockSize), maxPacked_(maxPacked) {
  InitUcl();
  pending_.reserve(blockSize_);
}

TUclCompressionStream::~TUclCompressionStream() {
  try {
    Flush();
  } catch (...) {
  }
}

int64_t TUclCompressionStream::Read(void*, int64_t) {
  throw EStreamError("A compression stream cannot be read");
}

int64_t TUclCompressionStream::Write(const void* buffer, int64_t count) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  size_t left = static_cast<size_t>(std::max<int64_t>(count, 0));
  if (!pending_.empty()) {
    const size_t take = std::min(left, blockSize_ - pending_.size());
    pending_.insert(pending_.end(), bytes, bytes + take);
    bytes += take;
    left -= take;
    if (pending_.size() == blockSize_) Flush();
  }
  // Whatever is left started a block afresh: whole blocks are packed straight
  // from the caller's buffer.
  const size_t whole = left / blockSize_;
  if (whole > 0) {
    PackBlocks(bytes, whole);
    bytes += whole * blockSize_;
    left -= whole * blockSize_;
  }
  pending_.insert(pending_.end(), bytes, bytes + left);
  written_ += count;
  return count;
}

// Many blocks are shared out among threads, each packing a run of them into
// its own buffer; the buffers are written in order, so the stream's bytes are
// those of packing one block after another.
void TUclCompressionStream::PackBlocks(const uint8_t* data, size_t blocks) {
  const unsigned threads = std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()),
                                             blocks / kBlocksPerThread, kMaxPackThreads});
  if (threads <= 1) {
    for (size_t i = 0; i < blocks; ++i) PackBlock(data + i * blockSize_, blockSize_);
    return;
  }
  std::vector<std::vector<uint8_t>> outputs(threads);
  std::vector<std::exception_ptr> failures(threads);
  std::vector<std::thread> workers;
  workers.reserve(threads);
  try {
    for (unsigned t = 0; t < threads; ++t) {
      const size_t first = blocks * t / threads;
      const size_t end = blocks * (t + 1) / threads;
      workers.emplace_back([&, t, first, end] {
        try {
          std::vector<uint8_t> scratch;
          for (size_t i = first; i < end; ++i)
            AppendPacked(outputs[t], scratch, data + i * blockSize_, blockSize_, level_,
                         maxPacked_);
        } catch (...) {
          failures[t] = std::current_exception();
        }
      });
    }
  } catch (...) {
    // A thread that cannot be started: the started ones still use this frame.
    for (std::thread& worker : workers) worker.join();
    throw;
  }
  for (std::thread& worker : workers) worker.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  for (const std::vector<uint8_t>& output : outputs)
    target_.WriteBuffer(output.data(), static_cast<int64_t>(output.size()));
}

int64_t TUclCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset != 0 || origin != soCurrent) throw EStreamError("A compression stream cannot seek");
  return written_;
}

void TUclCompressionStream::Flush() {
  if (pending_.empty()) return;
  std::vector<uint8_t> block;
  block.swap(pending_);
  pending_.reserve(blockSize_);
  PackBlock(block.data(), block.size());
}

void TUclCompressionStream::PackBlock(const uint8_t* data, size_t size) {
  packed_.clear();
  AppendPacked(packed_, scratch_, data, size, level_, maxPacked_);
  target_.WriteBuffer(packed_.data(), static_cast<int64_t>(packed_.size()));
}

namespace {

// The size one NRV2E block (8-bit decoder form) unpacks to, read the way the
// library's decoder reads it but with matches counted instead of copied;
// nothing for a block that runs past its bytes, refers before its start or
// grows beyond most.
std::optional<uint64_t> Nrv2eUnpackedSize(const uint8_t* in, size_t size, uint64_t most) {
  size_t pos = 0;
  uint32_t bits = 0;
  bool overrun = false;
  // The next bit: bits keeps the byte being read shifted left, with a
  // marker bit that says when it is used up.
  auto bit = [&]() -> uint32_t {
    if ((bits & 0x7F) != 0) {
      bits *= 2;
    } else {
      if (pos >= size) {
        overrun = true;
        return 0;
      }
      bits = uint32_t{in[pos++]} * 2 + 1;
    }
    return (bits >> 8) & 1;
  };
  uint64_t out = 0;
  uint32_t lastOffset = 1;
  while (!overrun) {
    while (bit() != 0) {
      if (overrun || pos >= size) return std::nullopt;
      ++pos;  // a literal byte
      if (++out > most) return std::nullopt;
    }
    uint32_t offset = 1;
    for (;;) {
      offset = offset * 2 + bit();
      if (overrun || offset > 0x1000002) return std::nullopt;
      if (bit() != 0) break;
      offset = (offset - 1) * 2 + bit();
    }
    uint32_t length = 0;
    if (offset == 2) {
      offset = lastOffset;
      length = bit();
    } else {
      if (pos >= size) return std::nullopt;
      offset = (offset - 3) * 256 + in[pos++];
      if (offset == 0xFFFFFFFFu) return overrun ? std::nullopt : std::optional<uint64_t>(out);
      length = (offset ^ 0xFFFFFFFFu) & 1;
      offset >>= 1;
      lastOffset = ++offset;
    }
    if (length != 0) {
      length = 1 + bit();
    } else if (bit() != 0) {
      length = 3 + bit();
    } else {
      ++length;
      do {
        length = length * 2 + bit();
        if (overrun || length > most) return std::nullopt;
      } while (bit() == 0);
      length += 3;
    }
    length += offset > 0x500 ? 1 : 0;
    if (overrun || offset > out) return std::nullopt;
    out += uint64_t{length} + 1;
    if (out > most) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint64_t> UclUnpackedSize(TStream& source, size_t bufferSize, uint64_t limit) {
  std::vector<uint8_t> packed;
  uint64_t total = 0;
  for (;;) {
    uint8_t length[4];
    const size_t got = ReadFully(source, length, 4);
    if (got == 0) return total;
    if (got < 4) return std::nullopt;
    const uint32_t packedSize = GetLE32(length);
    if (packedSize == 0 || packedSize > bufferSize) return std::nullopt;
    packed.resize(packedSize);
    if (ReadFully(source, packed.data(), packedSize) < packedSize) return std::nullopt;
    const std::optional<uint64_t> size = Nrv2eUnpackedSize(packed.data(), packedSize, bufferSize);
    if (!size) return std::nullopt;
    total += *size;
    if (total > limit) return total;
  }
}

TUclDecompressionStream::TUclDecompressionStream(TStream& source, size_t bufferSize)
    : source_(source), bufferSize_(bufferSize) {
  InitUcl();
}

bool TUclDecompressionStream::Unpack(uint8_t* target, size_t& unpacked) {
  uint8_t length[4];
  const size_t got = ReadFully(source_, length, 4);
  if (got == 0) return false;
  if (got < 4) DataError();
  const uint32_t packedSize = GetLE32(length);
  if (packedSize == 0 || packedSize > bufferSize_) DataError();
  packed_.resize(packedSize);
  if (ReadFully(source_, packed_.data(), packedSize) < packedSize) DataError();
  ucl_uint size = static_cast<ucl_uint>(bufferSize_);
  if (ucl_nrv2e_decompress_safe_8(packed_.data(), packedSize, target, &size, nullptr) != UCL_E_OK)
    DataError();
  unpacked = size;
  return true;
}

bool TUclDecompressionStream::NextBlock() {
  block_.resize(bufferSize_);
  blockPos_ = blockUsed_ = 0;
  return Unpack(block_.data(), blockUsed_);
}

int64_t TUclDecompressionStream::Read(void* buffer, int64_t count) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    if (blockPos_ == blockUsed_) {
      // A whole block fits: no copy through the block buffer.
      if (static_cast<size_t>(count - done) >= bufferSize_) {
        size_t unpacked = 0;
        if (!Unpack(bytes + done, unpacked)) break;
        done += static_cast<int64_t>(unpacked);
        continue;
      }
      if (!NextBlock()) break;
    }
    const size_t take = std::min(static_cast<size_t>(count - done), blockUsed_ - blockPos_);
    std::memcpy(bytes + done, block_.data() + blockPos_, take);
    blockPos_ += take;
    done += static_cast<int64_t>(take);
  }
  position_ += done;
  return done;
}

int64_t TUclDecompressionStream::Write(const void*, int64_t) {
  throw EStreamError("A decompression stream cannot be written");
}

int64_t TUclDecompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t skip = origin == soCurrent ? offset : origin == soBeginning ? offset - position_ : -1;
  if (skip < 0) throw EStreamError("A decompression stream seeks only forward");
  uint8_t scratch[4096];
  while (skip > 0) {
    const int64_t n = Read(scratch, std::min<int64_t>(skip, sizeof scratch));
    if (n <= 0) break;
    skip -= n;
  }
  return position_;
}

}  // namespace tarq
