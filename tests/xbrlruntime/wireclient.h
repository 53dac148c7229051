// The system's side of the runtime's programs, as small as tests need it: a
// lock-server connection (CR LF lines, "#" + command, bodies as a uint32
// little-endian length and the bytes) and one message to the runtime proxy
// on a connection of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/tarqrecords.h"
#include "platform/socketstream.h"
#include "platform/streams.h"

namespace tarq::test {

using TItems = std::function<void(TtarqWriter&)>;

// A request body: the place, then the items; packed for "^" names.
void MakeRequest(const std::string& command, const std::string& place, const TItems& items,
                 TMemoryStream& body);

// The texts of the error records an answer body begins with (CR LF before
// each); "" when it begins otherwise. The body is read from its start.
std::string ErrorRecords(TMemoryStream& body);

class TLockClient {
 public:
  // Connects to the port on 127.0.0.1, from the loopback address from when
  // one is given (127.0.0.2 is another client's address to the server);
  // raises ESocketError on failure.
  explicit TLockClient(uint16_t port, int timeoutMs = 30000, const std::string& from = "");

  TSocketStream& Stream() { return *stream_; }

  // Sends the line and reads the one that answers it.
  std::string Ask(const std::string& line);

  // One command: the answer body, unpacked for "^" names. Raises
  // ESocketError when the server closes the connection instead.
  std::unique_ptr<TMemoryStream> Run(const std::string& command, const std::string& place,
                                     const TItems& items = {});
  // The same with a body made by the caller, sent as it is and answered as
  // it comes (packed for "^").
  std::unique_ptr<TMemoryStream> RunRaw(const std::string& command, const void* body,
                                        uint32_t size);

  // Whether the server has closed the connection (waits up to timeoutMs).
  bool ClosedByServer(int timeoutMs);

 private:
  std::unique_ptr<TSocketStream> stream_;
};

// Sends one message (the items) to the proxy's socket and returns every byte
// of the reply, up to the proxy's closing the connection. With shutWrite the
// client ends its sending side after the items, as a client that stops
// inside a message does. sent, when given, runs once the message is on its
// way and before the reply is read.
std::unique_ptr<TMemoryStream> ProxyExchange(const std::string& socketPath, const TItems& items,
                                             bool shutWrite = false,
                                             const std::function<void()>& sent = {});

// The answer body inside the reply to a "Process2" message, unpacked for "^"
// names.
std::unique_ptr<TMemoryStream> Process2Answer(const std::string& command, TMemoryStream& reply);

}  // namespace tarq::test
