/*
 * Finds the running program's path by reading /proc/self/exe, unless a test has set an override,
 * which a mutex guards.
 */
#include "core/programfile.h"

#include <unistd.h>

#include <mutex>

namespace tarq {
namespace {

std::mutex overrideMutex;
std::string overrideName;

std::string ReadOwnExecutable() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return "";
    // readlink adds no terminator and fills at most the buffer, so a result that fills it may be
    // cut short.
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<size_t>(length));
      return buffer;
    }
    // The name may have been cut off: try again with more room.
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string ProgramFileName() {
  {
    std::lock_guard<std::mutex> lock(overrideMutex);
    if (!overrideName.empty()) return overrideName;
  }
  // Read outside the lock: the system call needs no shared state.
  return ReadOwnExecutable();
}

std::string SetProgramFileName(const std::string& fileName) {
  std::lock_guard<std::mutex> lock(overrideMutex);
  std::string old = overrideName;
  overrideName = fileName;
  return old;
}

}  // namespace tarq
