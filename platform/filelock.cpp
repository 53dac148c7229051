/*
 * Retries a non-blocking flock until it is held, fails some other way, runs out of time or is
 * stopped.
 */
#include "platform/filelock.h"

#include <sys/file.h>

#include <cerrno>
#include <ctime>

namespace tarq {

int FlockWithin(int fd, int operation, std::chrono::milliseconds wait, std::chrono::milliseconds pause,
                const std::function<bool()>& stopped) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(fd, operation | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    // The deadline is only checked after a failed try, so a wait of zero still tries once; any
    // error but EWOULDBLOCK ends at once.
    if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline || (stopped && stopped()))
      return error;
    struct timespec rest {0, std::chrono::nanoseconds(pause).count()};
    ::nanosleep(&rest, nullptr);
    if (stopped && stopped()) return EWOULDBLOCK;
  }
  return 0;
}

}  // namespace tarq
