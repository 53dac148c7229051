#include "xbrlruntime/core/requestmemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "xbrlruntime/core/rterrors.h"

namespace tarq {

namespace {

// Pieces are mapped whole pages at a time: 64 KiB while the request is
// small, an eighth of what it holds once it is larger, so that a request
// takes little more than its bytes and a large one few pieces.
constexpr int64_t kSmallPiece = 64 << 10;
constexpr int64_t kLargestPiece = 4 << 20;
constexpr int64_t kLargePage = 2 << 20;

int64_t PieceSize(int64_t capacity, int64_t needed) {
  const int64_t grown =
      std::clamp(capacity / 8 / kSmallPiece * kSmallPiece, kSmallPiece, kLargestPiece);
  return std::max(grown, (needed + kSmallPiece - 1) / kSmallPiece * kSmallPiece);
}

std::string BusyText(std::string_view command, TBufferUse use) {
  if (use == TBufferUse::Answer)
    return "Ответ команды " + std::string(command) +
           " не помещается: память для запросов занята другими запросами, повторите позже";
  return "Запрос команды " + std::string(command) +
         " не принят: память для запросов занята другими запросами, повторите позже";
}

}  // namespace

std::string RequestTooLargeText(std::string_view command, int64_t limit) {
  return "Запрос команды " + std::string(command) + " слишком велик: допустимо не более " +
         std::to_string(limit) + " байт";
}

// ---------------------------------------------------------------------------
// TRequestMemory

void TRequestMemory::SetLimits(int64_t perRequest, int64_t total) {
  perRequest_ = perRequest;
  total_ = total;
}

bool TRequestMemory::Take(int64_t bytes) {
  int64_t used = inUse_.load();
  do {
    if (bytes > total_.load() - used) return false;
  } while (!inUse_.compare_exchange_weak(used, used + bytes));
  return true;
}

void TRequestMemory::Give(int64_t bytes) {
  inUse_ -= bytes;
}

// ---------------------------------------------------------------------------
// TRequestReservation

void TRequestReservation::Grow(int64_t bytes) {
  if (bytes > memory_.PerRequest() - taken_)
    throw ERequestError(RequestTooLargeText(command_, memory_.PerRequest()));
  if (!memory_.Take(bytes)) throw ERequestError(BusyText(command_, TBufferUse::Request));
  taken_ += bytes;
}

// ---------------------------------------------------------------------------
// TRequestBuffer

TRequestBuffer::~TRequestBuffer() {
  for (const TPiece& piece : pieces_) ::munmap(piece.Bytes, static_cast<size_t>(piece.Size));
  // Only once the memory is back with the system.
  memory_.Give(Counted(capacity_));
}

int64_t TRequestBuffer::Counted(int64_t capacity) const {
  // The first piece belongs to the connection, as the buffer it reads with
  // does: the small requests and answers of most commands never wait for the
  // memory that large ones hold.
  return std::max<int64_t>(capacity - kSmallPiece, 0);
}

int64_t TRequestBuffer::Limit() const {
  return use_ == TBufferUse::Request ? memory_.PerRequest() : memory_.Total();
}

void TRequestBuffer::TooLarge() const {
  const int64_t limit = Limit();
  if (use_ == TBufferUse::Request) throw ERequestError(RequestTooLargeText(command_, limit));
  throw ERequestError("Ответ команды " + command_ + " слишком велик: допустимо не более " +
                      std::to_string(limit) + " байт");
}

void TRequestBuffer::Reserve(int64_t size) {
  if (size > Limit()) TooLarge();
  while (capacity_ < size) {
    const int64_t pieceSize = PieceSize(capacity_, size - capacity_);
    const int64_t counted = Counted(capacity_ + pieceSize) - Counted(capacity_);
    if (!memory_.Take(counted)) throw ERequestError(BusyText(command_, use_));
    void* bytes = ::mmap(nullptr, static_cast<size_t>(pieceSize), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED) {
      memory_.Give(counted);
      throw ERequestError(BusyText(command_, use_));
    }
    // Large pieces in large pages: far fewer faults as they fill.
    if (pieceSize >= kLargePage) ::madvise(bytes, static_cast<size_t>(pieceSize), MADV_HUGEPAGE);
    pieces_.push_back({static_cast<uint8_t*>(bytes), capacity_, pieceSize});
    capacity_ += pieceSize;
  }
}

const TRequestBuffer::TPiece& TRequestBuffer::PieceAt(int64_t position) const {
  auto after = std::upper_bound(pieces_.begin(), pieces_.end(), position,
                                [](int64_t p, const TPiece& piece) { return p < piece.Start; });
  return *(after - 1);
}

int64_t TRequestBuffer::Read(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count && position_ < size_) {
    const TPiece& piece = PieceAt(position_);
    const int64_t offset = position_ - piece.Start;
    const int64_t n = std::min({count - done, piece.Size - offset, size_ - position_});
    std::memcpy(out + done, piece.Bytes + offset, static_cast<size_t>(n));
    done += n;
    position_ += n;
  }
  return done;
}

int64_t TRequestBuffer::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  Reserve(position_ + count);
  const auto* in = static_cast<const uint8_t*>(buffer);
  for (int64_t done = 0; done < count;) {
    const TPiece& piece = PieceAt(position_);
    const int64_t offset = position_ - piece.Start;
    const int64_t n = std::min(count - done, piece.Size - offset);
    std::memcpy(piece.Bytes + offset, in + done, static_cast<size_t>(n));
    done += n;
    position_ += n;
  }
  // A gap before the bytes reads as zeros: the pieces beyond the size are.
  size_ = std::max(size_, position_);
  return count;
}

void TRequestBuffer::Hold(int64_t bytes) {
  if (bytes <= 0) return;
  if (bytes > Limit() - size_) TooLarge();
  Reserve(size_ + bytes);
}

void TRequestBuffer::Trim() {
  const int64_t keep = (size_ + kSmallPiece - 1) / kSmallPiece * kSmallPiece;
  // Pieces start and end on 64 KiB, so what goes is whole pages.
  while (!pieces_.empty() && capacity_ > keep) {
    TPiece& last = pieces_.back();
    const int64_t cut = std::min(capacity_ - keep, last.Size);
    ::munmap(last.Bytes + (last.Size - cut), static_cast<size_t>(cut));
    last.Size -= cut;
    memory_.Give(Counted(capacity_) - Counted(capacity_ - cut));
    capacity_ -= cut;
    if (last.Size == 0) pieces_.pop_back();
  }
}

void TRequestBuffer::WriteAllTo(TStream& target) const {
  for (const TPiece& piece : pieces_) {
    if (piece.Start >= size_) break;
    target.WriteBuffer(piece.Bytes, std::min(piece.Size, size_ - piece.Start));
  }
}

void TRequestBuffer::WriteFrom(TStream& source) {
  uint8_t first[kSmallPiece];
  for (;;) {
    if (position_ < capacity_) {
      // Room in the pieces already mapped.
      const TPiece& piece = PieceAt(position_);
      const int64_t offset = position_ - piece.Start;
      const int64_t room = std::min(piece.Size - offset, Limit() - position_);
      if (room > 0) {
        const int64_t n = source.Read(piece.Bytes + offset, room);
        if (n <= 0) return;
        position_ += n;
        size_ = std::max(size_, position_);
        continue;
      }
    }
    // Only bytes that came are given a new piece; Write maps it.
    const int64_t n = source.Read(first, sizeof first);
    if (n <= 0) return;
    Write(first, n);
  }
}

int64_t TRequestBuffer::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : size_;
  if (base + offset < 0) throw EStreamError("Invalid stream position");
  position_ = base + offset;
  return position_;
}

void TRequestBuffer::SetSize(int64_t newSize) {
  if (newSize < 0) throw EStreamError("Invalid stream size");
  Reserve(newSize);
  const int64_t oldSize = size_;
  size_ = newSize;
  position_ = std::min(position_, size_);
  if (newSize < oldSize) {
    // The memory beyond goes back; what stays beyond the size is zeroed, for
    // a later growth to read so.
    Trim();
    Zero(newSize, std::min(oldSize, capacity_) - newSize);
  }
}

void TRequestBuffer::Zero(int64_t position, int64_t count) {
  while (count > 0) {
    const TPiece& piece = PieceAt(position);
    const int64_t offset = position - piece.Start;
    const int64_t n = std::min(count, piece.Size - offset);
    std::memset(piece.Bytes + offset, 0, static_cast<size_t>(n));
    position += n;
    count -= n;
  }
}

}  // namespace tarq
