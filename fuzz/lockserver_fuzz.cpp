// One client connection of the lock server: handshake lines and framed
// commands, plain or packed, each decoded and run by the runtime core against
// a data root in the scratch folder. The input is everything the client
// sends; the client then closes its side and reads the answers.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "fuzz/fuzzinput.h"
#include "platform/socketstream.h"
#include "xbrlruntime/core/runtimecore.h"
#include "xbrlruntime/frontend/serverlog.h"
#include "xbrlruntime/lockserver/connectiontable.h"
#include "xbrlruntime/lockserver/serverconfig.h"
#include "xbrlruntime/lockserver/serverconnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  fuzz::ClearScratch();
  TLockServerConfig config;
  config.Root = fuzz::ScratchFolder() + "/root";
  config.BackupFolder = fuzz::ScratchFolder() + "/backups";
  std::filesystem::create_directories(config.Root);
  // A client that stops sending is told apart from a slow one at once.
  config.IdleTimeoutSeconds = 5;
  config.RequestTimeoutSeconds = 5;
  config.MaxBodyBytes = 1 << 20;

  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  // Sent and read on threads of their own, so that neither side waits for
  // the other however much either says.
  std::thread sender([fd = fds[1], data, size] {
    for (size_t done = 0; done < size;) {
      const ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
  });
  std::thread reader([fd = fds[1]] {
    char answer[65536];
    while (read(fd, answer, sizeof answer) > 0) {
    }
  });
  {
    TRuntimeCore core;
    TServerLog log;
    TSocketStream stream(fds[0]);
    // Listed as the server lists its connections, so that the request time
    // is kept as there.
    TConnectionTable table({config.MaxConnections, config.MaxConnectionsPerAddress,
                            std::chrono::seconds(config.RequestTimeoutSeconds)});
    table.Admit(fds[0], "127.0.0.1");
    TServerConnection(core, log, config, table, stream, "127.0.0.1").Serve();
    table.Remove(fds[0], [] {});
    shutdown(fds[0], SHUT_RDWR);
    core.Shutdown();
  }
  sender.join();
  reader.join();
  close(fds[1]);
  return 0;
}
