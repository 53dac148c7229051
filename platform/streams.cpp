/*
 * Implements the stream classes. TStream builds size, exact-count transfers and copying on its
 * three virtual primitives Read, Write and Seek. TMemoryStream keeps its bytes in a vector with
 * its own position. THandleStream maps the primitives onto read, write, lseek, fstat and ftruncate
 * of a descriptor. TFileStream opens a path, turns the share mode into a non-blocking flock, and
 * only then truncates for fmCreate. Short counts raise EStreamError in the Buffer forms, and
 * system failures raise EInOutError carrying errno.
 */
#include "platform/streams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/exceptions.h"

namespace tarq {

// ---- TStream ----

int64_t TStream::Size() {
  // The size is found by seeking to the end and back. A stream that cannot seek raises here, and
  // so does Size.
  int64_t position = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A negative count is refused before the virtual Read ever sees it.
  if (count < 0 || Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0 || Write(buffer, count) != count) throw EStreamError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count < 0) throw EStreamError("Stream read error");
  if (count == 0) {
    // Count 0 ignores the source's position: a 10-byte source positioned at 7 copies all 10 bytes,
    // not 3.
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr int64_t kChunk = 1 << 16;
  // The buffer is at most 64 KiB, and smaller for short copies.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kChunk)));
  int64_t left = count;
  while (left > 0) {
    int64_t n = std::min(left, kChunk);
    // A source that runs short raises here, after earlier chunks have already been written to this
    // stream.
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

// ---- TMemoryStream ----

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // After a Seek past the end, available is negative, so the read returns 0.
  int64_t available = Size() - position_;
  if (count <= 0 || available <= 0) return 0;
  int64_t n = std::min(count, available);
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Writing 2 bytes at position 10 of a 4-byte stream resizes it to 12; bytes 4 to 9 are
  // zero-filled by resize.
  int64_t end = position_ + count;
  // resize() grows the capacity geometrically, so appending stays linear.
  if (end > Size()) data_.resize(static_cast<size_t>(end));
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : Size();
  int64_t target = base + offset;
  // Positions past the end are allowed; only negative ones are refused.
  if (target < 0) throw EStreamError("Invalid stream position");
  position_ = target;
  return position_;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) throw EStreamError("Invalid stream size");
  data_.resize(static_cast<size_t>(newSize));
  // Shrinking moves the position back to the new end.
  if (position_ > newSize) position_ = newSize;
}

void TMemoryStream::Clear() {
  data_.clear();
  data_.shrink_to_fit();
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  // The whole source is loaded, whatever its position was.
  source.SetPosition(0);
  int64_t size = source.Size();
  SetSize(size);
  position_ = 0;
  // SetSize has just made data_ exactly size bytes, so the source is read straight into it.
  if (size > 0) source.ReadBuffer(data_.data(), size);
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& target) {
  if (!data_.empty()) target.WriteBuffer(data_.data(), Size());
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

// ---- THandleStream ----

namespace {

// Pipes and terminals move less than asked before the end; keep going so a
// short count always means the end of the data.
template <typename Io>
int64_t Transfer(int64_t count, const char* what, Io io) {
  int64_t done = 0;
  while (done < count) {
    // Each system call is capped at 1 GiB, so the count always fits the call.
    ssize_t n = io(done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EInOutError(what, errno);
    }
    // A zero means end of file or a closed pipe; the short count reports it.
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

THandleStream::~THandleStream() {
  if (ownsHandle_ && handle_ >= 0) ::close(handle_);
}

int64_t THandleStream::Read(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  return Transfer(count, "Stream read error", [&](int64_t done, size_t n) { return ::read(handle_, p + done, n); });
}

int64_t THandleStream::Write(const void* buffer, int64_t count) {
  auto* p = static_cast<const uint8_t*>(buffer);
  return Transfer(count, "Stream write error", [&](int64_t done, size_t n) { return ::write(handle_, p + done, n); });
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t result = ::lseek(handle_, static_cast<off_t>(offset), whence);
  if (result < 0) throw EInOutError("Stream seek error", errno);
  return result;
}

int64_t THandleStream::Size() {
  struct stat st;
  if (::fstat(handle_, &st) != 0) throw EInOutError("Stream size error", errno);
  // Only regular files and block devices report a size through fstat; other descriptors fall back
  // to seeking, which raises where lseek fails.
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return st.st_size;
  return TStream::Size();
}

void THandleStream::SetSize(int64_t newSize) {
  if (newSize < 0) throw EStreamError("Invalid stream size");
  if (::ftruncate(handle_, static_cast<off_t>(newSize)) != 0)
    throw EInOutError("Stream size error", errno);
  // Keeps the position from lying past the new end.
  if (Position() > newSize) SetPosition(newSize);
}

// ---- TFileStream ----

namespace {

// fmCreate fills the high byte; the access mode is in the low two bits and the share mode in bits
// 0xF0.
bool IsCreate(uint32_t mode) { return (mode & 0xFF00) == fmCreate; }

int LockFor(uint32_t mode) {
  bool writer = IsCreate(mode) || (mode & 3) != fmOpenRead;
  switch (mode & 0xF0) {
    case fmShareDenyNone:
      return 0;
    case fmShareExclusive:
      return LOCK_EX;
    case fmShareDenyWrite:
    case fmShareDenyRead:
      return writer ? LOCK_EX : LOCK_SH;
    // Catches fmShareCompat, which is 0, and any share value that is not defined.
    default:  // fmShareCompat
      return writer ? LOCK_EX : 0;
  }
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, uint32_t mode) : fileName_(fileName) {
  bool create = IsCreate(mode);
  int flags = O_CLOEXEC;
  if (create)
    flags |= O_RDWR | O_CREAT;
  else if ((mode & 3) == fmOpenWrite)
    flags |= O_WRONLY;
  else if ((mode & 3) == fmOpenReadWrite)
    flags |= O_RDWR;
  else
    flags |= O_RDONLY;
  std::string what = (create ? "Cannot create file \"" : "Cannot open file \"") + fileName + "\"";
  int fd = ::open(fileName.c_str(), flags, 0666);
  if (fd < 0) throw EInOutError(what, errno);
  handle_ = fd;
  ownsHandle_ = true;
  // Resetting handle_ matters because the base destructor still runs when this constructor throws;
  // without it the descriptor would be closed twice.
  auto fail = [&](int err) {
    ::close(fd);
    handle_ = -1;
    // With LOCK_NB, EWOULDBLOCK means another descriptor holds a conflicting lock.
    if (err == EWOULDBLOCK) throw EInOutError(what + ". The file is in use by another process");
    throw EInOutError(what, err);
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) fail(errno);
  // A directory opened read-only succeeds in open, so it is refused here.
  if (S_ISDIR(st.st_mode)) fail(EISDIR);
  if (int lock = LockFor(mode)) {
    int rc;
    do rc = ::flock(fd, lock | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) fail(errno);
  }
  // Truncating only once the lock is ours leaves a refused file's content alone.
  if (create && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) fail(errno);
}

}  // namespace tarq
