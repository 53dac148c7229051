/*
 * Opens files that other processes may be using and hands the descriptor, locked with flock, to a
 * THandleFileStream: a shared lock for reading, an exclusive lock for writing. Both openers retry
 * after a short random pause while the open or the lock reports a busy error. Other failures throw
 * EInOutError with the error code. The reader also waits until the file's time and size stop
 * changing, and the writer creates a missing file.
 */
#include "core/sharedopen.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <random>
#include <thread>

#include "platform/exceptions.h"
#include "platform/sysutils.h"

namespace tarq {
namespace {

// EINTR counts as busy, so an interrupted open or lock is simply retried.
bool IsBusy(int error) {
  return error == EWOULDBLOCK || error == EAGAIN || error == EBUSY || error == ETXTBSY ||
         error == EINTR;
}

void Pause(const TOpenRetryTimings& timings, int ms) {
  if (timings.Sleep) {
    timings.Sleep(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

void PauseWhileBusy(const TOpenRetryTimings& timings) {
  thread_local std::mt19937 generator{std::random_device{}()};
  // A BusyMaxMs of zero or less gives a limit of 1, so the pause is always 0 ms; with 20 it is 0
  // to 19 ms.
  const int limit = timings.BusyMaxMs > 0 ? timings.BusyMaxMs : 1;
  Pause(timings, std::uniform_int_distribution<int>(0, limit - 1)(generator));
}

// Takes the lock without waiting; on failure closes fd and returns errno.
int LockOrClose(int fd, int operation) {
  if (flock(fd, operation | LOCK_NB) == 0) return 0;
  const int error = errno;
  close(fd);
  return error;
}

bool FolderOfExists(const std::string& fileName) {
  const std::string folder = ExtractFilePath(fileName);
  // A name without a folder part counts as lying in an existing folder.
  if (folder.empty()) return true;
  struct stat st {};
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[noreturn]] void RaiseOpenError(const std::string& text, const std::string& fileName,
                                 int error) {
  throw EInOutError(text + fileName + " Код ошибки: " + std::to_string(error));
}

}  // namespace

std::unique_ptr<THandleFileStream> OpenFileForRead(const std::string& fileName,
                                                   const TOpenRetryTimings& timings) {
  static const std::string kText = "Ошибка открытия для чтения файла: ";
  std::optional<timespec> lastTime;
  std::optional<off_t> lastSize;
  for (;;) {
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    int error = fd < 0 ? errno : LockOrClose(fd, LOCK_SH);
    // For the reader a missing file or path is no error: it returns null.
    if (error == ENOENT || error == ENOTDIR) return nullptr;
    if (IsBusy(error)) {
      PauseWhileBusy(timings);
      continue;
    }
    if (error != 0) RaiseOpenError(kText, fileName, error);

    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      // When fstat fails, st stays zeroed, so S_ISDIR is false and errno is reported.
      error = S_ISDIR(st.st_mode) ? EISDIR : errno;
      close(fd);
      RaiseOpenError(kText, fileName, error);
    }
    // On a quiet file the first open records the time and the second records the size. The third
    // finds both equal and keeps the file, after two SettleMs pauses. A time change records only
    // the time, so the size is then compared with the one recorded earlier.
    const bool timeChanged = !lastTime || lastTime->tv_sec != st.st_mtim.tv_sec ||
                             lastTime->tv_nsec != st.st_mtim.tv_nsec;
    if (timeChanged || !lastSize || *lastSize != st.st_size) {
      if (timeChanged) {
        lastTime = st.st_mtim;
      } else {
        lastSize = st.st_size;
      }
      close(fd);
      Pause(timings, timings.SettleMs);
      continue;
    }
    lseek(fd, 0, SEEK_SET);
    return std::make_unique<THandleFileStream>(fd);
  }
}

std::unique_ptr<THandleFileStream> OpenFileForWrite(const std::string& fileName,
                                                    const TOpenRetryTimings& timings) {
  static const std::string kText = "Ошибка открытия файла: ";
  constexpr int kAccess = O_RDWR | O_DSYNC | O_CLOEXEC;
  for (;;) {
    const int fd = open(fileName.c_str(), kAccess);
    const int error = fd < 0 ? errno : LockOrClose(fd, LOCK_EX);
    if (error == 0) return std::make_unique<THandleFileStream>(fd);
    // Only a file missing from an existing folder is created; ENOENT for a missing folder throws
    // below.
    if (error == ENOENT && FolderOfExists(fileName)) {
      // One try at a new file; O_EXCL also refuses a dangling link.
      const int created = open(fileName.c_str(), kAccess | O_CREAT | O_EXCL, 0666);
      // Losing the creation to another process (EEXIST) or failing the lock returns null, with no
      // retry.
      if (created < 0 || LockOrClose(created, LOCK_EX) != 0) return nullptr;
      return std::make_unique<THandleFileStream>(created);
    }
    if (IsBusy(error)) {
      PauseWhileBusy(timings);
      continue;
    }
    RaiseOpenError(kText, fileName, error);
  }
}

}  // namespace tarq
