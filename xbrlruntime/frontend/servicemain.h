// The frame of the runtime's programs around their service: stop signals,
// the log file, one runtime core for the life of the service and its
// shut-down, and the exit code.
#pragma once

#include <functional>
#include <string>

namespace tarq {

class TRuntimeCore;
class TServerLog;

// Runs serve with the core and the descriptor of the stop signals
// (frontend/stopsignals.h). Returns 0, or 1 after logging the failure that
// ended the service.
int RunService(TServerLog& log, const std::string& logFile,
               const std::function<void(TRuntimeCore& core, int stopFd)>& serve);

}  // namespace tarq
