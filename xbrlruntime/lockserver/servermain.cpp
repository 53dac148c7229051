// tarqXbrlServer: the lock server. Serves the XBRL runtime's commands over
// TCP to every system whose data root names this host ("\\\host[:port]\path"),
// for the data places below its root folder.
#include <cstdio>
#include <string>

#include "xbrlruntime/frontend/serverlog.h"
#include "xbrlruntime/frontend/servicemain.h"
#include "xbrlruntime/lockserver/lockserver.h"
#include "xbrlruntime/lockserver/serverconfig.h"

int main(int argc, char** argv) {
  tarq::TLockServerConfig config;
  try {
    std::string help;
    if (!tarq::ParseServerCommandLine(argc, argv, config, help)) {
      std::fputs(help.c_str(), stdout);
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }

  tarq::TServerLog log;
  return tarq::RunService(log, config.LogFile, [&](tarq::TRuntimeCore& core, int stopFd) {
    tarq::TLockServer server(core, log, config);
    server.Listen();
    server.Run(stopFd);
  });
}
