// The lock server program's service: accepts TCP clients from the allowed
// networks on the configured address, within the limits of its connection
// table, serves each connection on a thread of its own, and runs their
// commands on the runtime core with every place kept inside the server's
// root and every request within the request memory.
#pragma once

#include <string>

#include "xbrlruntime/lockserver/connectiontable.h"
#include "xbrlruntime/lockserver/serverconfig.h"

namespace tarq {

class TRuntimeCore;
class TServerLog;

class TLockServer {
 public:
  TLockServer(TRuntimeCore& core, TServerLog& log, TLockServerConfig config);
  TLockServer(const TLockServer&) = delete;
  TLockServer& operator=(const TLockServer&) = delete;
  ~TLockServer();

  // Binds and listens; returns the port listened on (the configured one, or
  // the one the system chose for port 0). Raises EInOutError.
  uint16_t Listen();

  // Serves until stopFd becomes readable, then ends every connection (a
  // command in progress finishes first) and returns.
  void Run(int stopFd);

 private:
  void Serve(int connection, std::string peer);

  TRuntimeCore& core_;
  TServerLog& log_;
  const TLockServerConfig config_;
  int listener_ = -1;
  TConnectionTable connections_;
};

}  // namespace tarq
