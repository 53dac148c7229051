// The system's event log (syslog, which the desktop's journal keeps): where
// a program ending by itself leaves what the user must learn afterwards.
// Tests replace the writer to read what was logged.
#pragma once

#include <functional>
#include <string>

namespace tarq {

// One entry under the program's name, as a warning.
void WriteSystemLog(const std::string& text);

// Replaces the writer (empty: syslog again); returns the one before.
using TSystemLogWriter = std::function<void(const std::string& text)>;
TSystemLogWriter SetSystemLogWriter(TSystemLogWriter writer);

}  // namespace tarq
