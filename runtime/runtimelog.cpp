#include "runtime/runtimelog.h"

#include <cstdio>
#include <mutex>

#include "core/logswitch.h"
#include "platform/streams.h"

namespace tarq {

namespace {

std::mutex logMutex;
TRuntimeLogSink logSink;

}  // namespace

void LogRuntimeEvent(const std::string& line) {
  std::lock_guard lock(logMutex);
  if (logSink) {
    logSink(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  if (TStream* log = LogStream()) {
    try {
      const std::string text = line + "\r\n";
      log->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    } catch (...) {
      // A full disk must not turn an event into a failure of its own.
    }
  }
}

TRuntimeLogSink SetRuntimeLogSink(TRuntimeLogSink sink) {
  std::lock_guard lock(logMutex);
  std::swap(sink, logSink);
  return sink;
}

}  // namespace tarq
