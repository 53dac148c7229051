// Events of the runtime layer that nobody is waiting for (a settings file
// that could not be written back, a proxy that could not be started): one
// line each on standard error and in the program's log file when logging is
// on. Tests may take the lines instead.
#pragma once

#include <functional>
#include <string>

namespace tarq {

using TRuntimeLogSink = std::function<void(const std::string& line)>;

// Any thread.
void LogRuntimeEvent(const std::string& line);

// Sends the lines to sink instead (empty: back to standard error and the log
// file); returns the sink set before.
TRuntimeLogSink SetRuntimeLogSink(TRuntimeLogSink sink);

}  // namespace tarq
