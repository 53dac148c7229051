// The lock server's connections and what each is doing, so that a few
// clients cannot hold the server: no client address takes more than its
// share of the connections, an idle connection makes room for a new client
// when the server is full, and a request must arrive whole (and its answer
// be taken) within the request time, however slowly its bytes trickle in.
// A connection past its time is shut down, which ends the reads and writes
// its own thread is waiting in. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace tarq {

struct TConnectionLimits {
  int MaxConnections = 256;
  int MaxPerAddress = 128;
  std::chrono::milliseconds RequestTime{std::chrono::seconds(60)};
};

class TConnectionTable {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TConnectionTable(TConnectionLimits limits);
  TConnectionTable(const TConnectionTable&) = delete;
  TConnectionTable& operator=(const TConnectionTable&) = delete;
  // Stops watching; the connections must be gone (WaitEmpty).
  ~TConnectionTable();

  struct TAdmission {
    bool Admitted = false;
    // Why a client was refused, for the log.
    std::string Refusal;
    // The address of the idle connection closed to make room, if any.
    std::string Evicted;
  };
  // Takes the new connection of the address (listed as idle), or refuses it
  // when the address holds its share already, or when the server is full
  // and no connection is idle.
  TAdmission Admit(int socket, const std::string& address);

  // What the connection's own thread is doing. Receiving starts the
  // request's time at its first byte and Answering gives the answer the same
  // time again; Idle and Working are not timed here.
  void Idle(int socket);
  void Receiving(int socket);
  void Working(int socket);
  void Answering(int socket);
  // Whether the connection was shut down for running out of its time.
  bool TimedOut(int socket);

  // Runs close (which closes the socket) and forgets the connection, both
  // under the table's lock, so that no shut-down ever reaches a descriptor
  // number the system has handed out again.
  void Remove(int socket, const std::function<void()>& close);

  // Shuts every connection down: each ends at its next wait, after the
  // command in progress.
  void ShutdownAll();
  void WaitEmpty();

 private:
  enum class TPhase { Idle, Receiving, Working, Answering };
  struct TEntry {
    std::string Address;
    TPhase Phase = TPhase::Idle;
    Clock::time_point Since;  // start of the phase
    bool Closing = false;     // shut down, its thread is leaving
    bool TimedOut = false;
  };

  void Enter(int socket, TPhase phase);
  void Watch();

  const TConnectionLimits limits_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, TEntry> entries_;
  bool stopping_ = false;
  std::thread watcher_;
};

}  // namespace tarq
