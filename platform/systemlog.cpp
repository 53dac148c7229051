/*
 * Sends each entry to the installed writer, copied out under the mutex so it runs unlocked, or
 * else to syslog as a warning, opening and closing the log on each call.
 */
#include "platform/systemlog.h"

#include <syslog.h>

#include <mutex>
#include <utility>

namespace tarq {

namespace {

std::mutex writerMutex;
TSystemLogWriter writer;

}  // namespace

void WriteSystemLog(const std::string& text) {
  TSystemLogWriter current;
  {
    std::lock_guard lock(writerMutex);
    // Calling the copy after the lock is released lets a writer call SetSystemLogWriter without
    // deadlocking.
    current = writer;
  }
  if (current) {
    current(text);
    return;
  }
  ::openlog("tarqReports", LOG_PID, LOG_USER);
  ::syslog(LOG_WARNING, "%s", text.c_str());
  ::closelog();
}

TSystemLogWriter SetSystemLogWriter(TSystemLogWriter replacement) {
  std::lock_guard lock(writerMutex);
  std::swap(writer, replacement);
  return replacement;
}

}  // namespace tarq
