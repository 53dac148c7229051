// The lock server's connections and what each is doing, so that a few
// clients cannot hold the server. When an address holds its share of the
// connections, or the server all it serves, the connection quiet longest
// (idle, or stalled inside a request) makes room for a new client. A full
// server shares its connections among the addresses it serves: quiet
// connections an address holds beyond its even share give way first, and an
// address below its share also gets room from those holding more, the one
// holding most first, whose connection longest in a request or its answer is
// closed when none is quiet, so that however busy a few addresses keep
// theirs, another is served. A request must keep arriving: its first line
// within a short time of its first byte, its body at a minimal rate after
// that, and all of it (and then its answer) within the request time, however
// its bytes trickle in. A connection past its time is shut down, which ends
// the reads and writes its own thread is waiting in. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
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
  // A request line (4096 bytes at most) comes in one piece from any client.
  std::chrono::milliseconds LineTime{std::chrono::seconds(10)};
  // The body has this long beyond what its bytes at the minimal rate take.
  std::chrono::milliseconds BodyGrace{std::chrono::seconds(10)};
  int64_t MinBytesPerSecond = 1024;
  // A request from which nothing arrived for so long counts as idle when a
  // new client needs its room.
  std::chrono::milliseconds StallTime{std::chrono::seconds(5)};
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
    // The address of the connection closed to make room, if any, and what
    // that connection was doing.
    std::string Evicted;
    enum class TEvicted { Idle, Stalled, Busy } EvictedAs = TEvicted::Idle;
  };
  // Takes the new connection of the address (listed as idle). When the
  // address holds its share already, the quiet connection of the address
  // that has been so longest is closed to make room. When the server is
  // full, so is the one of all when the address holds less than an even
  // share of the connections among the addresses (its own counted), else
  // the one of the addresses holding more than that share, else its own;
  // and for an address below its share, when none is quiet, the connection
  // longest in a request or its answer of an address holding more than the
  // share, trying those holding most first. With none, the client is
  // refused.
  TAdmission Admit(int socket, const std::string& address);

  // What the connection's own thread is doing. Receiving starts the
  // request's time at its first byte, Arrived follows its body's bytes once
  // its line has come, and Answering gives the answer the request time
  // again; Idle and Working are not timed here.
  void Idle(int socket);
  void Receiving(int socket);
  void LineRead(int socket);
  void Arrived(int socket, int64_t bytes);
  void Working(int socket);
  void Answering(int socket);
  // Why the connection was shut down for running out of its time ("" when
  // it was not), for the log: "... 60 s".
  std::string TimedOut(int socket);

  // Runs close (which closes the socket) and forgets the connection, both
  // under the table's lock, so that no shut-down ever reaches a descriptor
  // number the system has handed out again.
  void Remove(int socket, const std::function<void()>& close);

  // Shuts every connection down: each ends at its next wait, after the
  // command in progress.
  void ShutdownAll();
  // Returns once every connection has been removed; the table may be
  // destroyed then, while the threads that removed them may still be ending.
  void WaitEmpty();

 private:
  enum class TPhase { Idle, Line, Body, Working, Answering };
  struct TEntry {
    std::string Address;
    TPhase Phase = TPhase::Idle;
    Clock::time_point Since;  // start of the phase; of the request while it arrives
    Clock::time_point BodySince;
    Clock::time_point LastByte;  // of the request, as far as its thread has seen
    int64_t Received = 0;        // bytes of the body
    bool Closing = false;        // shut down, its thread is leaving
    std::string TimedOut;
  };

  void Enter(int socket, TPhase phase);
  // When the connection's time runs out, and why, for a timed phase.
  Clock::time_point Deadline(const TEntry& entry, std::string& why) const;
  // Since when the connection has been quiet, when it may give way.
  bool QuietSince(int socket, const TEntry& entry, Clock::time_point now,
                  Clock::time_point& since) const;
  // Closes the connection quiet longest among those of the addresses `of`
  // takes; false when none is quiet.
  bool Evict(const std::function<bool(const std::string&)>& of, TAdmission& admission);
  // Closes the connection of the address that has been longest in a
  // request or its answer; false when it has none.
  bool EvictBusy(const std::string& address, TAdmission& admission);
  // EvictBusy for the addresses holding more than the share, the one holding
  // most first, until one can.
  bool EvictBusyBeyond(const std::map<std::string, int>& ofAddresses, int share,
                       TAdmission& admission);
  // Closes the connection and notes it in the admission.
  void Close(int socket, TEntry& entry, TAdmission& admission, TAdmission::TEvicted as);
  void Watch();

  const TConnectionLimits limits_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, TEntry> entries_;
  bool stopping_ = false;
  std::thread watcher_;
};

}  // namespace tarq
