#include "xbrlruntime/lockserver/serverconnection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/endian.h"
#include "platform/socketstream.h"
#include "platform/streams.h"
#include "xbrlruntime/core/command.h"
#include "xbrlruntime/core/rterrors.h"
#include "xbrlruntime/core/runtimecore.h"
#include "xbrlruntime/frontend/errorbody.h"
#include "xbrlruntime/frontend/serverlog.h"
#include "xbrlruntime/lockserver/connectiontable.h"
#include "xbrlruntime/lockserver/requestguard.h"
#include "xbrlruntime/lockserver/serverconfig.h"

namespace tarq {

namespace {

constexpr int64_t kChunk = 65536;

// The first field of a handshake line; its other fields ("ANY", "DEFAULT",
// the library name) do not change the answer.
std::string_view Keyword(std::string_view line) { return line.substr(0, line.find('\t')); }

}  // namespace

TServerConnection::TServerConnection(TRuntimeCore& core, TServerLog& log,
                                     const TLockServerConfig& config, TConnectionTable& table,
                                     TSocketStream& stream, std::string peer)
    : core_(core),
      log_(log),
      config_(config),
      table_(table),
      stream_(stream),
      peer_(std::move(peer)) {}

void TServerConnection::Serve() {
  const int socket = stream_.Handle();
  try {
    for (;;) {
      if (!stream_.HasBuffered()) {
        table_.Idle(socket);
        if (!WaitForRequest()) return;
      }
      // From the request's first byte its time runs, for the line as for the
      // body: a client that trickles bytes in cannot keep the connection.
      table_.Receiving(socket);
      stream_.SetTimeout(config_.RequestTimeoutSeconds * 1000);
      std::string line;
      if (!stream_.ReadLine(line, kMaxLineLength)) return;
      if (line.starts_with('#')) {
        table_.LineRead(socket);
        if (!RunCommand(line.substr(1))) return;
        continue;
      }
      table_.Answering(socket);
      const std::string_view keyword = Keyword(line);
      if (keyword == "VERSION") {
        stream_.WriteLine(kLockServerVersion);
      } else if (keyword == "FILESERVER") {
        // The client only checks that the route is configured; the root
        // itself is none of its business.
        stream_.WriteLine("sqlite");
      } else if (keyword == "TARGET_LIB_NAME") {
        stream_.WriteLine("OK");
      } else {
        log_.Warning(peer_ + ": unknown line \"" + line.substr(0, 80) + "\", connection closed");
        return;
      }
    }
  } catch (const std::exception& e) {
    const std::string timedOut = table_.TimedOut(socket);
    if (!timedOut.empty()) {
      log_.Warning(peer_ + ": " + timedOut + ", connection closed");
    } else {
      log_.Info(peer_ + ": connection closed: " + e.what());
    }
  }
}

bool TServerConnection::WaitForRequest() {
  pollfd wait{stream_.Handle(), POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&wait, 1, config_.IdleTimeoutSeconds * 1000);
    if (ready > 0) return true;  // a closed connection shows in the read that follows
    if (ready == 0) {
      log_.Info(peer_ + ": idle for " + std::to_string(config_.IdleTimeoutSeconds) +
                " s, connection closed");
      return false;
    }
    if (errno != EINTR) throw ESocketError("Socket read error: " + SysErrorMessage(errno));
  }
}

// The table follows the bytes as they come, so that a request that keeps
// arriving is told from one that stalled.
bool TServerConnection::ReadExactly(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  for (int64_t done = 0; done < count;) {
    const int64_t n = stream_.ReadSome(p + done, count - done);
    if (n <= 0) return false;
    table_.Arrived(stream_.Handle(), n);
    done += n;
  }
  return true;
}

// Takes the body into memory as it arrives (a size alone costs nothing). A
// body refused meanwhile, or from the start (no buffer), is still read to its
// end and dropped, so that the client, which sends it whole before it reads,
// gets the answer and the connection stays usable.
bool TServerConnection::ReadBody(uint32_t size, std::optional<TRequestBuffer>& body,
                                 std::string& error) {
  uint8_t chunk[kChunk];
  for (int64_t left = size; left > 0;) {
    const int64_t n = std::min(left, kChunk);
    if (!ReadExactly(chunk, n)) return false;
    if (body.has_value()) {
      try {
        body->WriteBuffer(chunk, n);
      } catch (const ERequestError& e) {
        error = e.what();
        body.reset();
      }
    }
    left -= n;
  }
  return true;
}

void TServerConnection::LogCutRequest(const std::string& command) {
  const std::string timedOut = table_.TimedOut(stream_.Handle());
  if (!timedOut.empty()) {
    log_.Warning(peer_ + ": the request of " + command + " was cut: " + timedOut +
                 ", connection closed");
  } else {
    log_.Info(peer_ + ": left inside a request of " + command);
  }
}

bool TServerConnection::RunCommand(const std::string& command) {
  uint8_t prefix[4];
  if (!ReadExactly(prefix, 4)) {
    LogCutRequest(command);
    return false;
  }
  const uint32_t size = GetLE32(prefix);

  std::string error;
  std::optional<TRequestBuffer> request;
  if (size > config_.MaxBodyBytes) {
    error = "Запрос команды " + command + " слишком велик: " + std::to_string(size) +
            " байт, допустимо не более " + std::to_string(config_.MaxBodyBytes);
  } else {
    request.emplace(core_.RequestMemory(), command);
  }
  if (!ReadBody(size, request, error)) {
    LogCutRequest(command);
    return false;
  }
  table_.Working(stream_.Handle());

  // The answer counts against the request memory as the request did. Room
  // for its length first, written once the answer is complete, so that
  // length and body leave in one piece.
  TRequestBuffer answer(core_.RequestMemory(), command, TBufferUse::Answer);
  answer.WriteBuffer(prefix, 4);
  if (error.empty()) error = RefusedRequest(command, *request);
  if (!error.empty()) {
    WriteErrorAnswer(command, error, answer);
  } else {
    TCallSettings settings;
    settings.DataRoot = config_.Root;
    settings.PathsRelative = true;
    settings.BackupFolder = config_.BackupFolder;
    settings.BackupInterval = config_.BackupIntervalMinutes;
    settings.LockLifeSeconds = config_.LockLifeSeconds;
    // Pooled connections of one client come and go, so a lock belongs to
    // the client's address rather than to a connection.
    settings.Peer = peer_;
    request->SetPosition(0);
    error = core_.Process(command, *request, answer, settings);
  }
  // The request's memory goes back before the answer is sent.
  request.reset();
  if (!error.empty() && error != kBusyText) log_.Warning(peer_ + ": " + command + ": " + error);
  if (command == "UPGRADE_RUNTIME")
    log_.Warning(peer_ + ": runtime upgrade refused, code sent by a client is never loaded");

  if (answer.Size() - 4 > std::numeric_limits<uint32_t>::max()) {
    answer.SetSize(4);
    answer.SetPosition(4);
    WriteErrorAnswer(command, "Ответ команды " + command + " слишком велик", answer);
  }
  table_.Answering(stream_.Handle());
  PutLE32(prefix, static_cast<uint32_t>(answer.Size() - 4));
  answer.SetPosition(0);
  answer.WriteBuffer(prefix, 4);
  answer.WriteAllTo(stream_);
  return true;
}

}  // namespace tarq
