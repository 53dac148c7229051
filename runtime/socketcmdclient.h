// TSocketCmdClient: the transport of runtime commands to a lock server over
// TCP. A command is the line "#" + name, the request body and the answer
// body, each body a 4-byte little-endian length and its bytes. Connections
// are pooled per server address between commands; a thread closes those
// that have idled too long.
//
// Failures reach the caller: a connection that cannot be opened, a request
// that cannot be sent (after one more try on a new connection) and an
// answer that does not arrive whole within the time-out all raise
// EServerUnreachable with the address and the socket's error, so that a write is never taken
// for done. Error records at the head of an answer ask the user whether to
// stop the program: "Yes" sets the server's fatal state and ends the command
// with ERuntimeAbort, "No" raises EPeerError with their texts; a busy data
// file ends it with ERuntimeAbort and asks nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/cmdclient.h"
#include "runtime/targetsocket.h"

namespace tarq {

struct TSocketCmdClientOptions {
  // Opening a connection, and the line the server answers the library's
  // name with.
  std::chrono::milliseconds ConnectTimeout{5000};
  std::chrono::milliseconds TargetLineTimeout{5000};
  // Each wait for the answer, and for room to send the request.
  std::chrono::milliseconds AnswerTimeout{300000};
  // The sweep looks at the pool this often and closes connections unused
  // for longer than IdleLimit.
  std::chrono::milliseconds SweepInterval{60000};
  std::chrono::milliseconds IdleLimit{600000};
  // The longest answer body taken; a longer one fails the command.
  uint32_t MaxAnswerBytes = 1u << 30;
  // The library announced on every new connection; empty: the
  // configuration's (TStructure::GetTargetLibName), or none without one.
  std::function<std::string()> TargetLibName;
};

class TSocketCmdClient : public TCmdClient {
 public:
  static constexpr char kErrorCaption[] = "Ошибка сервера блокировок";

  // The pool starts empty and the sweep thread runs at once. server may be
  // null (no fatal state then).
  explicit TSocketCmdClient(TtarqXBRLServer* server, TSocketCmdClientOptions options = {});
  // Stops the sweep and closes every pooled connection. No command may be
  // running.
  ~TSocketCmdClient() override;

  // The writer of "#" + name; names beginning with "^" travel packed.
  std::unique_ptr<TArgsWriter> NewWriter(const std::string& name) override;
  // Sends the writer's request to its address on a pooled connection or a
  // new one and gives back the reader of the answer (null when keepReader is
  // false). Several threads may send at once, each on its own connection.
  std::unique_ptr<TArgsReader> SendCommand(std::unique_ptr<TArgsWriter> writer,
                                           bool keepReader) override;

  // Ends the waits of every command in progress: their connections fail and
  // the commands raise. For shutting down while a thread may still wait on a
  // server that stopped answering.
  void CancelWaits();

 private:
  // The most recently pooled live connection to the address, or a new one;
  // raises when a new one cannot be opened.
  std::unique_ptr<TTargetSocket> TakeSocket(const std::string& address);
  std::unique_ptr<TTargetSocket> OpenSocket(const std::string& address);
  // Back into the pool when it is still usable, else closed.
  void ReturnSocket(std::unique_ptr<TTargetSocket> socket);
  void ForgetBusy(TTargetSocket* socket);
  // Frees a connection that failed and raises with its error, or with
  // description when one is given.
  [[noreturn]] void FailSocket(std::unique_ptr<TTargetSocket> socket,
                               std::string description = {});
  bool SendRequest(TTargetSocket& socket, const std::string& name, TMemoryStream& body);
  // False when the socket failed, or with tooLong set when the answer's
  // length is over the limit.
  bool ReceiveAnswer(TTargetSocket& socket, TMemoryStream& answer, bool& tooLong);
  std::string TargetLibName() const;
  void Sweep();
  void SweepLoop();

  const TSocketCmdClientOptions options_;

  std::mutex poolMutex_;
  // Idle connections, the most recently returned last.
  std::vector<std::unique_ptr<TTargetSocket>> pool_;
  // Connections of the commands in progress, for CancelWaits.
  std::vector<TTargetSocket*> busy_;

  std::mutex stopMutex_;
  std::condition_variable stopSignal_;
  bool stopping_ = false;
  std::thread sweeper_;
};

}  // namespace tarq
