/*
 * Splits a lock-server address into host and port, then opens a TTargetSocket on them. Opening
 * announces the configuration's library and waits for the server's one-line answer.
 */
#include "runtime/targetsocket.h"

#include "core/runtimeendpoints.h"

namespace tarq {

TServerEndpoint SplitServerAddress(std::string_view address) {
  TServerEndpoint endpoint;
  std::string_view rest;
  if (address.starts_with('[')) {
    const size_t close = address.find(']');
    if (close != std::string_view::npos) {
      endpoint.Host = std::string(address.substr(1, close - 1));
      rest = address.substr(close + 1);
      if (rest.starts_with(':')) rest.remove_prefix(1);
    } else {
      endpoint.Host = std::string(address);
    }
  } else {
    const size_t colon = address.find(':');
    endpoint.Host = std::string(address.substr(0, colon));
    if (colon != std::string_view::npos) rest = address.substr(colon + 1);
  }
  // Only the text up to a further ":" is the port: "srv:7000:x" gives host "srv" and port "7000".
  // A bracket with no closing "]" makes the whole address the host.
  rest = rest.substr(0, rest.find(':'));
  endpoint.Port = rest.empty() ? std::to_string(kLockServerPort) : std::string(rest);
  return endpoint;
}

bool TTargetSocket::ConnectTarget(const std::string& libName, int connectTimeoutMs,
                                  int lineTimeoutMs) {
  // Set before connecting, so a failed attempt also counts as a use for the pool's idle check.
  LastUse = TClock::now();
  const TServerEndpoint endpoint = SplitServerAddress(address_);
  if (!Connect(endpoint.Host, endpoint.Port, connectTimeoutMs)) return false;
  // The send timeout and the answer's wait share lineTimeoutMs; the answer is dropped once read.
  SetSendTimeout(lineTimeoutMs);
  std::string answer;
  return SendString("TARGET_LIB_NAME\t" + libName + "\r\n") &&
         RecvLine(answer, lineTimeoutMs, kMaxServerLine);
}

}  // namespace tarq
