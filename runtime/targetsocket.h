// One connection to a lock server: the server address it was opened for
// ("host" or "host:port") and its last use, so that the command client can
// pool it per address and close it when it has idled too long. Opening it
// announces the configuration's library to the server.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/blocksocket.h"

namespace tarq {

// Where an address of a lock-server data root points: the first ":"-separated
// item is the host, the second the port ("6603" when there is none). An IPv6
// host is written in brackets: "[::1]:6603".
struct TServerEndpoint {
  std::string Host;
  std::string Port;
};
TServerEndpoint SplitServerAddress(std::string_view address);

// The longest line a lock server may answer with.
inline constexpr size_t kMaxServerLine = 4096;

class TTargetSocket : public TBlockSocket {
 public:
  using TClock = std::chrono::steady_clock;

  explicit TTargetSocket(std::string address) : address_(std::move(address)) {}

  const std::string& Address() const { return address_; }
  TClock::time_point LastUse = TClock::now();

  // Connects to the address and sends "TARGET_LIB_NAME" TAB libName, then
  // reads the one line the server answers (its content means nothing here).
  // False, with the error set, when any step fails.
  bool ConnectTarget(const std::string& libName, int connectTimeoutMs, int lineTimeoutMs);

 private:
  std::string address_;
};

}  // namespace tarq
