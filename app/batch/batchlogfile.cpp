#include "app/batch/batchlogfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "app/batch/batchlogguard.h"
#include "platform/childprocess.h"
#include "platform/exceptions.h"
#include "platform/filelock.h"

namespace tarq {

namespace {

// Read and write: a shared lock emulated by fcntl (NFS) needs a readable
// descriptor. Not blocking while it opens: a FIFO is opened for reading and
// writing at once here, and only then again for writing alone.
constexpr int kLogFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr int kAttempts = 8;
// How long a run waits for the shared lock while another holds the file
// under an exclusive one. Another run holds it so only while it empties the
// file; anyone else may hold it for as long as he likes.
constexpr std::chrono::milliseconds kLockWait{1000};
constexpr std::chrono::milliseconds kLockPause{10};

bool IsStreamMode(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); }

}  // namespace

TBatchLogFile::TOpen TBatchLogFile::Open(const std::string& path, std::string& reason,
                                         const TLogFileChecks& checks) {
  Close();
  stream_ = false;
  const auto failed = [&](int error) {
    // Whether what could not be opened is a stream, as far as its path tells.
    struct stat st {};
    stream_ = ::stat(path.c_str(), &st) == 0 && IsStreamMode(st.st_mode);
    reason = SysErrorReason(error);
    return TOpen::Failed;
  };
  // A file made, or another put in place of the one opened, by someone else
  // meanwhile: the opening starts again.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    TFd file(::open(path.c_str(), kLogFlags));
    // A new file is made in a folder that is checked first and held open,
    // so that what is checked is where it is made.
    TFd folder;
    std::string name;
    if (file.Get() < 0 && errno == ENOENT) {
      const std::filesystem::path where = WhereMade(path);
      folder.Reset(::open(where.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (folder.Get() < 0) return failed(errno);
      if (const std::string refusal = checks.Folder ? checks.Folder(folder.Get()) : std::string();
          !refusal.empty()) {
        reason = refusal;
        return TOpen::Refused;
      }
      name = where.filename().string();
      file.Reset(::openat(folder.Get(), name.c_str(), kLogFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0644));
      if (file.Get() < 0 && errno == EEXIST) continue;
    }
    if (file.Get() < 0) return failed(errno);
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0) return failed(errno);
    if (S_ISFIFO(st.st_mode)) {
      // Written to alone, the pipe's reader gone is a failed write rather
      // than lines piling up unread; no reader yet fails at once.
      file.Close();
      TFd writer(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
      if (writer.Get() < 0) return failed(errno);
      struct stat again {};
      if (::fstat(writer.Get(), &again) != 0) return failed(errno);
      if (!SameFile(st, again)) continue;
      file.Reset(writer.Release());
    }
    if (const std::string refusal = checks.Opened ? checks.Opened(file.Get()) : std::string();
        !refusal.empty()) {
      reason = refusal;
      // A file made just now is taken away again, if it is still the one.
      struct stat made {};
      if (folder.Get() >= 0 && ::fstatat(folder.Get(), name.c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0 &&
          SameFile(st, made))
        ::unlinkat(folder.Get(), name.c_str(), 0);
      return TOpen::Refused;
    }
    stream_ = IsStreamMode(st.st_mode);
    if (!stream_) {
      // The one run that holds the file alone starts it afresh; the shared
      // lock then tells later runs that this one still writes there. A file
      // system without such locks keeps the log of the last run only. A
      // file held by whoever started the run is his, locked or not: the
      // run adds its lines there. One still locked by someone else once
      // the wait is over (or a stop came) takes the lines unlocked, added
      // as to any log others hold.
      const bool handed = checks.Handed && checks.Handed(file.Get());
      bool alone = !handed;
      if (alone && ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) alone = errno != EWOULDBLOCK;
      if (alone && ::ftruncate(file.Get(), 0) != 0) return failed(errno);
      FlockWithin(file.Get(), LOCK_SH, handed ? std::chrono::milliseconds(0) : kLockWait, kLockPause, checks.Stopped);
    }
    // Lines then wait for a slow reader, as the console's do.
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);
    fd_ = file.Release();
    return TOpen::Opened;
  }
  return failed(EAGAIN);
}

bool TBatchLogFile::Append(const std::string& bytes, std::string& reason) {
  if (fd_ < 0) {
    reason = SysErrorReason(EBADF);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      reason = SysErrorReason(written < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

void TBatchLogFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace tarq
