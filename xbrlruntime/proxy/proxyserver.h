// The runtime proxy program's service: listens on the user's private local
// socket, serves each connection (one message) on a thread of its own for
// this user only, and ends once it has been idle long enough; the system
// starts it again on demand.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace tarq {

class TRuntimeCore;
class TServerLog;

struct TProxyOptions {
  std::string SocketPath;
  // Idle time after which the proxy ends.
  std::chrono::milliseconds IdleTime{std::chrono::minutes(5)};
  // Bounds each wait for a client's bytes or for room to send its reply.
  std::chrono::milliseconds ReadTimeout{std::chrono::seconds(60)};
};

class TRuntimeProxy {
 public:
  TRuntimeProxy(TRuntimeCore& core, TServerLog& log, TProxyOptions options);
  TRuntimeProxy(const TRuntimeProxy&) = delete;
  TRuntimeProxy& operator=(const TRuntimeProxy&) = delete;
  ~TRuntimeProxy();

  // Serves until the proxy is idle or stopFd becomes readable, then waits for
  // the connections in progress and removes its socket. False when another
  // proxy of this user already serves the socket: this one is not needed.
  // Raises EInOutError when the socket cannot be set up.
  bool Run(int stopFd);

 private:
  bool TakeInstanceLock();
  // Takes one waiting client and serves it on a thread of its own; false
  // when none waits on a listener that does not block.
  bool Accept(int listener);
  void Serve(int connection);
  bool Idle() const;

  TRuntimeCore& core_;
  TServerLog& log_;
  TProxyOptions options_;
  int instanceLock_ = -1;

  mutable std::mutex mutex_;
  std::condition_variable finished_;
  int active_ = 0;
  std::chrono::steady_clock::time_point lastActivity_;
};

}  // namespace tarq
