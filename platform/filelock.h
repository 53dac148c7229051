// Waiting a bounded time for a flock(2) lock that another process holds.
#pragma once

#include <chrono>
#include <functional>

namespace tarq {

// Tries operation (LOCK_SH or LOCK_EX) on fd without blocking, and again
// after each pause until wait has passed or stopped says so. Returns 0 once
// the lock is held, else the errno of the last try: EWOULDBLOCK while
// another still holds the file. A signal ends a pause at once.
int FlockWithin(int fd, int operation, std::chrono::milliseconds wait, std::chrono::milliseconds pause,
                const std::function<bool()>& stopped = {});

}  // namespace tarq
