/*
 * Provides the stream filters. A gzip reader inflates one or more concatenated members, a gzip
 * writer deflates at level 9, and a column filter reverses the text of each "<col>" element while
 * keeping entities readable. A locked file stream writes under a temporary name and renames it
 * over the target on commit. The writing filters share TFlushingFilter: Flush runs at most once,
 * Commit flushes and then commits the inner stream, and Discard drops both. Close, called from
 * destructors, flushes without committing and discards the inner stream if flushing fails.
 * CommitStream and DiscardStream pass through any TCommitStream, so a whole chain commits or
 * discards end to end.
 */
#include "runtime/streamfilters.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/uniquenames.h"
#include "platform/exceptions.h"
#include "runtime/runtimelog.h"

namespace tarq {

void CommitStream(TStream& stream) {
  // A stream that is not a TCommitStream has nothing to commit and is left alone.
  if (auto* commit = dynamic_cast<TCommitStream*>(&stream)) commit->Commit();
}

void DiscardStream(TStream& stream) {
  if (auto* commit = dynamic_cast<TCommitStream*>(&stream)) commit->Discard();
}

namespace {

constexpr size_t kZipBlock = 16384;

// Filters move forward only; they still tell where they are, which readers
// such as the XML parser ask.
int64_t ForwardSeek(int64_t position, int64_t offset, TSeekOrigin origin) {
  // Only seeks that do not move are accepted: Seek(0, soCurrent), or Seek(position, soBeginning),
  // returns position.
  if ((origin == soCurrent && offset == 0) || (origin == soBeginning && offset == position))
    return position;
  throw EStreamError("Stream does not support seeking");
}

}  // namespace

// ---- gzip ------------------------------------------------------------------

TUngzippedStream::TUngzippedStream(std::unique_ptr<TStream> source) : source_(std::move(source)) {
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
  if (inflateInit2(&zip_, 16 + MAX_WBITS) != Z_OK) throw EStreamError("Can't gzopen.");
}

TUngzippedStream::~TUngzippedStream() { inflateEnd(&zip_); }

bool TUngzippedStream::Fill() {
  if (sourceEnd_) return false;
  input_.resize(kZipBlock);
  const int64_t got = source_->Read(input_.data(), static_cast<int64_t>(input_.size()));
  // A read of zero or less marks the source ended, so later Fill calls return false without
  // reading.
  if (got <= 0) {
    sourceEnd_ = true;
    return false;
  }
  zip_.next_in = input_.data();
  zip_.avail_in = static_cast<uInt>(got);
  return true;
}

int64_t TUngzippedStream::Read(void* buffer, int64_t count) {
  if (!started_) {
    started_ = true;
    Fill();
    // The header's magic bytes must be there (the second may come in a
    // later block only for a one-byte first read, which streams do not do).
    if (zip_.avail_in == 0 || zip_.next_in[0] != 0x1f ||
        (zip_.avail_in > 1 && zip_.next_in[1] != 0x8b)) {
      ended_ = true;
      throw EStreamError("Can't gzopen.");
    }
  }
  if (ended_ || count <= 0) return 0;
  zip_.next_out = static_cast<Bytef*>(buffer);
  // avail_out is a uInt, so one call fills at most 1 GiB; a shorter count is returned and the
  // caller reads again.
  zip_.avail_out = static_cast<uInt>(std::min<int64_t>(count, 1 << 30));
  const uInt wanted = zip_.avail_out;
  while (zip_.avail_out > 0) {
    // Input running out before the member's end means the data were cut short.
    if (zip_.avail_in == 0 && !Fill()) {
      throw EStreamError("Unexpected end of gzip data");
    }
    const int rc = inflate(&zip_, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      // Another member may follow; the data ends where no more bytes come.
      if (zip_.avail_in == 0 && !Fill()) {
        ended_ = true;
        break;
      }
      inflateReset(&zip_);
      continue;
    }
    if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
      // Once an error is thrown, ended_ makes every later Read return 0.
      ended_ = true;
      throw EStreamError(std::string("Corrupt gzip data: ") + (zip_.msg ? zip_.msg : "error"));
    }
  }
  // The bytes produced are counted from what is left of the output buffer.
  const int64_t done = wanted - zip_.avail_out;
  position_ += done;
  return done;
}

int64_t TUngzippedStream::Write(const void*, int64_t) {
  throw EStreamError("Gzip reading stream cannot be written");
}

int64_t TUngzippedStream::Seek(int64_t offset, TSeekOrigin origin) {
  return ForwardSeek(position_, offset, origin);
}

TFlushingFilter::TFlushingFilter(std::unique_ptr<TStream> stream) : stream_(std::move(stream)) {}

int64_t TFlushingFilter::Seek(int64_t offset, TSeekOrigin origin) {
  return ForwardSeek(position_, offset, origin);
}

void TFlushingFilter::FlushOnce() {
  if (flushed_) return;
  flushed_ = true;
  Flush();
}

void TFlushingFilter::Commit() {
  if (done_) return;
  try {
    // If the flush fails, the inner stream is discarded and the error is passed on. done_ is set
    // only after a flush that worked.
    FlushOnce();
  } catch (...) {
    Discard();
    throw;
  }
  done_ = true;
  CommitStream(*stream_);
}

void TFlushingFilter::Discard() {
  if (done_) return;
  done_ = true;
  // Setting flushed_ keeps a later Close or Write from deflating into the discarded stream.
  flushed_ = true;
  DiscardStream(*stream_);
}

void TFlushingFilter::Close() noexcept {
  if (done_) return;
  try {
    // Close neither commits nor sets done_, so Commit or Discard may still follow.
    FlushOnce();
  } catch (...) {
    try {
      DiscardStream(*stream_);
    } catch (...) {
    }
  }
}

TGzippedStream::TGzippedStream(std::unique_ptr<TStream> target)
    : TFlushingFilter(std::move(target)) {
  // Level 9, a gzip wrapper around the largest window, and zlib's usual memory level 8.
  if (deflateInit2(&zip_, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EStreamError("Can't gzopen.");
}

TGzippedStream::~TGzippedStream() {
  // Close goes first because Flush still needs zip_.
  Close();
  deflateEnd(&zip_);
}

void TGzippedStream::Deflate(int flush) {
  uint8_t out[kZipBlock];
  int rc;
  do {
    zip_.next_out = out;
    zip_.avail_out = sizeof(out);
    rc = deflate(&zip_, flush);
    if (rc == Z_STREAM_ERROR) throw EStreamError("Gzip compression failed");
    const uInt produced = sizeof(out) - zip_.avail_out;
    if (produced > 0) stream_->WriteBuffer(out, produced);
  } while (zip_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
}

void TGzippedStream::Flush() {
  // No input, so Z_FINISH only drains what deflate holds and writes the trailer.
  zip_.next_in = nullptr;
  zip_.avail_in = 0;
  Deflate(Z_FINISH);
}

int64_t TGzippedStream::Read(void*, int64_t) {
  throw EStreamError("Gzip writing stream cannot be read");
}

int64_t TGzippedStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (Flushed()) throw EStreamError("Gzip stream already closed");
  const auto* bytes = static_cast<const Bytef*>(buffer);
  int64_t left = count;
  while (left > 0) {
    // The input goes in pieces of at most 1 GiB because avail_in is a uInt.
    const uInt part = static_cast<uInt>(std::min<int64_t>(left, 1 << 30));
    zip_.next_in = const_cast<Bytef*>(bytes);
    zip_.avail_in = part;
    Deflate(Z_NO_FLUSH);
    bytes += part;
    left -= part;
  }
  position_ += count;
  return count;
}

// ---- column texts ----------------------------------------------------------

namespace {

constexpr char kColStart[] = "<col ";
constexpr char kColEnd[] = "</col>";
constexpr size_t kColEndSize = sizeof(kColEnd) - 1;

void ReverseText(std::string& text, size_t begin, size_t end) {
  static const char* const kEntities[] = {"&amp;", "&quot;", "&apos;", "&gt;", "&lt;"};
  std::string part = text.substr(begin, end - begin);
  for (const char* entity : kEntities) {
    const std::string from = entity;
    // Each entity is written reversed, so reversing the whole part restores it: "a&amp;b" becomes
    // "a;pma&b", then "b&amp;a".
    const std::string to(from.rbegin(), from.rend());
    // The search resumes after the replacement, so the text just put in is not matched again.
    for (size_t at = part.find(from); at != std::string::npos; at = part.find(from, at + to.size()))
      part.replace(at, from.size(), to);
  }
  text.replace(begin, end - begin, std::string(part.rbegin(), part.rend()));
}

}  // namespace

namespace {

// Transforms every complete element from the start of text on and stops at
// the first one that is not complete yet. Returns where the last element
// handled ends (0 when none was).
size_t ReverseCompleteColumns(std::string& text) {
  size_t done = 0;
  size_t at = text.find(kColStart);
  while (at != std::string::npos) {
    const size_t tagEnd = text.find('>', at);
    if (tagEnd == std::string::npos) break;
    // A self-closing "<col .../>" has no text to reverse.
    if (text[tagEnd - 1] == '/') {
      at = text.find(kColStart, tagEnd);
      continue;
    }
    const size_t textEnd = text.find(kColEnd, tagEnd);
    // An unclosed element stops the scan; the text from it on is left for more bytes.
    if (textEnd == std::string::npos) break;
    ReverseText(text, tagEnd + 1, textEnd);
    done = textEnd + kColEndSize;
    at = text.find(kColStart, done);
  }
  return done;
}

}  // namespace

void ReverseColumnTexts(std::string& text) { ReverseCompleteColumns(text); }

TReverseStream::TReverseStream(std::unique_ptr<TStream> stream)
    : TFlushingFilter(std::move(stream)) {}

TReverseStream::~TReverseStream() { Close(); }

bool TReverseStream::ReadMore(size_t count) {
  if (streamEnd_) return false;
  std::string block(count, '\0');
  const int64_t got = stream_->Read(block.data(), static_cast<int64_t>(count));
  if (got <= 0) {
    streamEnd_ = true;
    return false;
  }
  buffer_.append(block.data(), static_cast<size_t>(got));
  return true;
}

int64_t TReverseStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const size_t wanted = static_cast<size_t>(count);
  // Reads until 256 bytes beyond the request are buffered, or the source ends, so that elements
  // near the cut are usually complete.
  while (buffer_.size() < wanted + 256 && ReadMore(wanted + 256 - buffer_.size())) {
  }
  size_t at = buffer_.find(kColStart);
  // Only elements that start inside the part about to be handed out are reversed now; later ones
  // wait for a later Read.
  while (at != std::string::npos && at < wanted) {
    size_t tagEnd;
    // Reads 64 bytes at a time until the tag's ">" arrives or the source ends.
    while ((tagEnd = buffer_.find('>', at)) == std::string::npos && ReadMore(64)) {
    }
    if (tagEnd == std::string::npos) break;
    if (buffer_[tagEnd - 1] == '/') {
      at = buffer_.find(kColStart, tagEnd);
      continue;
    }
    size_t textEnd;
    while ((textEnd = buffer_.find(kColEnd, tagEnd)) == std::string::npos && ReadMore(64)) {
    }
    if (textEnd == std::string::npos) break;  // never closed: passed on as it is
    ReverseText(buffer_, tagEnd + 1, textEnd);
    at = buffer_.find(kColStart, textEnd + kColEndSize);
  }
  // At the source's end, fewer bytes than asked may be handed out.
  const size_t handed = std::min(wanted, buffer_.size());
  buffer_.copy(static_cast<char*>(buffer), handed);
  buffer_.erase(0, handed);
  position_ += static_cast<int64_t>(handed);
  return static_cast<int64_t>(handed);
}

int64_t TReverseStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  buffer_.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
  written_ = true;
  // Only complete elements are written. An unfinished tail stays in buffer_ until more bytes or
  // Flush complete it.
  const size_t done = ReverseCompleteColumns(buffer_);
  if (done > 0) {
    stream_->WriteBuffer(buffer_.data(), static_cast<int64_t>(done));
    buffer_.erase(0, done);
  }
  position_ += count;
  return count;
}

// A stream only read has nothing to write out.
void TReverseStream::Flush() {
  if (!written_) return;
  // At the end, the complete elements are reversed and the rest is written as it stands.
  ReverseColumnTexts(buffer_);
  if (!buffer_.empty()) stream_->WriteBuffer(buffer_.data(), static_cast<int64_t>(buffer_.size()));
  buffer_.clear();
}

// ---- locked file -----------------------------------------------------------

namespace {

std::atomic<uint32_t> lockedFileNumber{0};
// Syncing goes through this pointer so that SetSyncFile can replace fdatasync; a null pointer
// restores it.
std::atomic<TLockedFileStream::TSyncFile> syncFile{&::fdatasync};

void RemoveFolderAt(const std::string& path) {
  struct stat st;
  // Only a folder holding the target's name is removed, and rmdir succeeds only on an empty one;
  // this lets the rename take the name.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ::rmdir(path.c_str());
}

// When the target could not be replaced at once, tries again for about a
// minute. A temporary file that never could replace its target stays, so
// its content is not lost.
void StartRenameWorker(std::string from, std::string to) {
  std::thread([from = std::move(from), to = std::move(to)] {
    std::this_thread::yield();
    RemoveFolderAt(to);
    // 600 tries 100 ms apart make about a minute; the detached thread outlives the stream.
    for (int attempt = 0; attempt < 600; ++attempt) {
      if (::rename(from.c_str(), to.c_str()) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }).detach();
}

}  // namespace

TLockedFileStream::TLockedFileStream(const std::string& fileName, uint32_t mode)
    : fileName_(fileName), openedName_(fileName) {
  const uint32_t number = ++lockedFileNumber;
  // Any mode but fmOpenRead writes to "<name>.<number>.<ticks>", where the counter keeps names
  // distinct within the process.
  if (mode != fmOpenRead)
    openedName_ = fileName + "." + std::to_string(number) + "." + std::to_string(GetTickCount());
  file_ = std::make_unique<TFileStream>(openedName_, mode);
}

TLockedFileStream::TSyncFile TLockedFileStream::SetSyncFile(TSyncFile sync) {
  // Returns the function that was in use, so that a caller can put it back.
  return syncFile.exchange(sync != nullptr ? sync : &::fdatasync);
}

TLockedFileStream::~TLockedFileStream() {
  if (!file_) return;
  // A stream opened only for reading has nothing to rename; its file closes with file_.
  if (openedName_ == fileName_) return;
  try {
    Commit();
  } catch (const std::exception& error) {
    // Data that never reached the disk are gone with their temporary file:
    // nothing is left to rename, and nobody waits for this stream.
    if (::access(openedName_.c_str(), F_OK) != 0) {
      LogRuntimeEvent(error.what());
      return;
    }
    // The temporary file still holds the data, so a background thread keeps trying to put it in
    // place.
    StartRenameWorker(openedName_, fileName_);
  }
}

TFileStream& TLockedFileStream::File() {
  if (!file_) throw EStreamError("File stream \"" + fileName_ + "\" is closed");
  return *file_;
}

int64_t TLockedFileStream::Read(void* buffer, int64_t count) { return File().Read(buffer, count); }

int64_t TLockedFileStream::Write(const void* buffer, int64_t count) {
  return File().Write(buffer, count);
}

int64_t TLockedFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  return File().Seek(offset, origin);
}

void TLockedFileStream::SetSize(int64_t newSize) { File().SetSize(newSize); }

void TLockedFileStream::Commit() {
  if (!file_) return;
  if (openedName_ == fileName_) {
    file_.reset();
    return;
  }
  // On the disk before it takes the target's name, so a crash leaves the
  // old file or the new one, never a part of it.
  const bool synced = syncFile.load()(file_->Handle()) == 0;
  // errno is saved first because closing the file may change it.
  const int syncError = errno;
  file_.reset();
  if (!synced) {
    ::unlink(openedName_.c_str());
    throw EInOutError("Cannot write file \"" + fileName_ + "\"", syncError);
  }
  RemoveFolderAt(fileName_);
  // If the rename fails, the new content stays under the temporary name, which the error message
  // gives.
  if (::rename(openedName_.c_str(), fileName_.c_str()) != 0) {
    const int error = errno;
    file_.reset();
    throw EInOutError("Cannot replace file \"" + fileName_ + "\" (the new content stays in \"" +
                          openedName_ + "\")",
                      error);
  }
}

void TLockedFileStream::Discard() {
  if (!file_) return;
  file_.reset();
  // The temporary file is removed; the target is never touched.
  if (openedName_ != fileName_) ::unlink(openedName_.c_str());
}

}  // namespace tarq
