// One client connection of the lock server. The client speaks CR LF lines:
// "VERSION\t...", "FILESERVER\t..." and "TARGET_LIB_NAME\t..." are answered
// by one line each; "#" + command name is followed by a request body (uint32
// little-endian length, then the bytes) and answered by an answer body in
// the same form. Any number of exchanges follow one another until the client
// leaves, breaks the framing, stays idle too long or takes longer than the
// request time over a request (the connection table watches that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tarq {

class TConnectionTable;
class TRequestBuffer;
class TRuntimeCore;
class TServerLog;
class TSocketStream;
struct TLockServerConfig;

// The version the server reports: the system refuses servers below the
// minimum its configuration names ("3.2" unless set).
inline constexpr char kLockServerVersion[] = "3.5";

// The longest line a client may send.
inline constexpr size_t kMaxLineLength = 4096;

class TServerConnection {
 public:
  TServerConnection(TRuntimeCore& core, TServerLog& log, const TLockServerConfig& config,
                    TConnectionTable& table, TSocketStream& stream, std::string peer);
  TServerConnection(const TServerConnection&) = delete;
  TServerConnection& operator=(const TServerConnection&) = delete;

  // Serves the connection to its end; never raises.
  void Serve();

 private:
  // False when the client sent nothing more within the idle time.
  bool WaitForRequest();
  // False when the connection cannot go on.
  bool RunCommand(const std::string& command);
  // False when the client left first.
  bool ReadExactly(void* buffer, int64_t count);
  bool ReadBody(uint32_t size, std::optional<TRequestBuffer>& body, std::string& error);
  // Logs a request the connection ended inside of.
  void LogCutRequest(const std::string& command);

  TRuntimeCore& core_;
  TServerLog& log_;
  const TLockServerConfig& config_;
  TConnectionTable& table_;
  TSocketStream& stream_;
  const std::string peer_;
};

}  // namespace tarq
