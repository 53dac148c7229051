/*
 * Runs a service in one frame: the stop descriptor, the optional log file, and one runtime core
 * handed to serve, with any exception logged and returned as exit code 1.
 */
#include "xbrlruntime/frontend/servicemain.h"

#include <unistd.h>

#include <exception>

#include "xbrlruntime/core/runtimecore.h"
#include "xbrlruntime/frontend/serverlog.h"
#include "xbrlruntime/frontend/stopsignals.h"

namespace tarq {

int RunService(TServerLog& log, const std::string& logFile,
               const std::function<void(TRuntimeCore& core, int stopFd)>& serve) {
  try {
    // Opened first, so the signals are blocked before any thread starts.
    const int stopFd = OpenStopSignals();
    if (!logFile.empty()) log.OpenFile(logFile);
    TRuntimeCore core;
    serve(core, stopFd);
    core.Shutdown();
    ::close(stopFd);
  } catch (const std::exception& e) {
    log.Error(e.what());
    return 1;
  }
  return 0;
}

}  // namespace tarq
