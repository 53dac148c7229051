// A small lock server on loopback for the tests of the lock-server client:
// it speaks the handshake lines and the "#" command frames, answers each
// command through a handler the test sets, can refuse, drop or stall, and
// records what arrived.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarq {
class TtarqWriter;
}  // namespace tarq

namespace tarq::testing {

// One command as it arrived.
struct TFakeCommand {
  int Connection = 0;  // numbered from 1 in order of acceptance
  std::string Name;    // without the "#"
  std::string Body;
  std::chrono::steady_clock::time_point At;
};

// What the server does with a command.
struct TFakeReply {
  enum TAction {
    kAnswer,  // sends Body with its length
    kRaw,     // sends Body as it is (a made-up length, a cut-off answer)
    kClose,   // closes the connection without answering
    kStall,   // answers nothing until the server stops
  };
  TAction Action = kAnswer;
  std::string Body;
  // Closes the connection after answering.
  bool CloseAfter = false;

  static TFakeReply Answer(std::string body, bool closeAfter = false) {
    return {kAnswer, std::move(body), closeAfter};
  }
  static TFakeReply Raw(std::string bytes, bool closeAfter = false) {
    return {kRaw, std::move(bytes), closeAfter};
  }
  static TFakeReply Close() { return {kClose, {}, false}; }
  static TFakeReply Stall() { return {kStall, {}, false}; }
};

class TFakeLockServer {
 public:
  using THandler = std::function<TFakeReply(const TFakeCommand&)>;

  // Listens on the port given, or on one the system chooses; raises when
  // the port is taken.
  explicit TFakeLockServer(int port = 0);
  ~TFakeLockServer();
  TFakeLockServer(const TFakeLockServer&) = delete;
  TFakeLockServer& operator=(const TFakeLockServer&) = delete;

  int Port() const { return port_; }
  // "127.0.0.1:port"
  std::string Address() const;

  // Answers of the handshake lines. An empty VERSION text still answers an
  // empty line; set SilentVersion to answer nothing.
  std::string VersionLine = "3.5";
  std::string RouteLine = "sqlite";
  bool SilentVersion = false;
  // Closes a new connection at its TARGET_LIB_NAME line instead of answering.
  std::atomic<bool> RefuseTarget{false};

  // Set before the first command; null answers every command with an empty
  // body.
  void SetHandler(THandler handler);

  // Closes every open connection from the server's side.
  void DropConnections();
  // Stops listening and closes everything; the destructor does it too.
  void Stop();

  std::vector<TFakeCommand> Commands() const;
  std::vector<std::string> Lines() const;
  int Accepted() const { return accepted_.load(); }
  // Connections not yet closed on the server's side.
  int Open() const;
  // Connections the client has closed (or that failed) so far.
  int ClosedByClient() const { return closedByClient_.load(); }
  // Waits up to timeout until pred holds over the recorded commands.
  bool WaitFor(const std::function<bool(const std::vector<TFakeCommand>&)>& pred,
               std::chrono::milliseconds timeout) const;

 private:
  void AcceptLoop();
  void Serve(int fd, int number);

  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> closedByClient_{0};
  THandler handler_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<int> open_;
  std::vector<int> dropped_;  // shut down from this side
  std::vector<TFakeCommand> commands_;
  std::vector<std::string> lines_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// The request's items in the form of DescribeItems (tests/runtime/fakeruntime.h),
// unpacked for "^" commands.
std::string DescribeRequest(const TFakeCommand& command);
// An answer body written by f, packed for "^" commands when packed is set.
std::string AnswerBody(const std::function<void(TtarqWriter&)>& f, bool packed = false);
// An answer of error records.
std::string ErrorBody(const std::vector<std::string>& texts, bool packed = false);

}  // namespace tarq::testing
