#include "app/batch/batchlogfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exceptions.h"

namespace tarq {

bool TBatchLogFile::Open(const std::string& path, std::string& reason) {
  Close();
  // Read and write: a shared lock emulated by fcntl (NFS) needs a readable
  // descriptor.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    reason = SysErrorReason(errno);
    return false;
  }
  // The one run that holds the file alone starts it afresh; the shared lock
  // then tells later runs that this one still writes there. A file system
  // without such locks keeps the log of the last run only.
  bool alone = true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) alone = errno != EWOULDBLOCK;
  if (alone && ::ftruncate(fd, 0) != 0) {
    reason = SysErrorReason(errno);
    ::close(fd);
    return false;
  }
  int locked = 0;
  do {
    locked = ::flock(fd, LOCK_SH);
  } while (locked != 0 && errno == EINTR);
  fd_ = fd;
  return true;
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
