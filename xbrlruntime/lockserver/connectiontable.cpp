#include "xbrlruntime/lockserver/connectiontable.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace tarq {

namespace {

// Whether the client has sent nothing that its connection's thread has yet
// to read: only such a connection may be closed for being quiet.
bool NothingPending(int socket) {
  char byte;
  const ssize_t n = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

std::string Seconds(std::chrono::milliseconds time) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(time).count()) + " s";
}

}  // namespace

TConnectionTable::TConnectionTable(TConnectionLimits limits)
    : limits_(limits), watcher_([this] { Watch(); }) {}

TConnectionTable::~TConnectionTable() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  watcher_.join();
}

bool TConnectionTable::QuietSince(int socket, const TEntry& entry, Clock::time_point now,
                                  Clock::time_point& since) const {
  if (entry.Closing) return false;
  if (entry.Phase == TPhase::Idle) {
    since = entry.Since;
  } else if (entry.Phase == TPhase::Line || entry.Phase == TPhase::Body) {
    // Inside a request, but nothing of it came for a while: its client
    // stopped, or trickles so slowly that the request time would cut it.
    if (now - entry.LastByte < limits_.StallTime) return false;
    since = entry.LastByte;
  } else {
    return false;
  }
  return NothingPending(socket);
}

bool TConnectionTable::Evict(const std::function<bool(const std::string&)>& of,
                             TAdmission& admission) {
  const Clock::time_point now = Clock::now();
  int oldestSocket = -1;
  Clock::time_point oldestSince = Clock::time_point::max();
  for (const auto& [fd, entry] : entries_) {
    if (!of(entry.Address)) continue;
    Clock::time_point since;
    if (!QuietSince(fd, entry, now, since) || since >= oldestSince) continue;
    oldestSince = since;
    oldestSocket = fd;
  }
  if (oldestSocket < 0) return false;
  TEntry& oldest = entries_[oldestSocket];
  Close(oldestSocket, oldest, admission,
        oldest.Phase == TPhase::Idle ? TAdmission::TEvicted::Idle : TAdmission::TEvicted::Stalled);
  return true;
}

bool TConnectionTable::EvictBusy(const std::string& address, TAdmission& admission) {
  int oldestSocket = -1;
  Clock::time_point oldestSince = Clock::time_point::max();
  for (const auto& [fd, entry] : entries_) {
    // A command at work finishes whatever is done to its connection.
    if (entry.Closing || entry.Address != address || entry.Phase == TPhase::Idle ||
        entry.Phase == TPhase::Working || entry.Since >= oldestSince)
      continue;
    oldestSince = entry.Since;
    oldestSocket = fd;
  }
  if (oldestSocket < 0) return false;
  Close(oldestSocket, entries_[oldestSocket], admission, TAdmission::TEvicted::Busy);
  return true;
}

bool TConnectionTable::EvictBusyBeyond(const std::map<std::string, int>& ofAddresses, int share,
                                       TAdmission& admission) {
  std::vector<std::pair<int, std::string>> beyond;
  for (const auto& [address, count] : ofAddresses)
    if (count > share) beyond.emplace_back(count, address);
  // Those holding most first; one whose connections all run commands
  // cannot give one up, and the next does.
  std::sort(beyond.begin(), beyond.end(), std::greater<>());
  for (const auto& [count, address] : beyond)
    if (EvictBusy(address, admission)) return true;
  return false;
}

void TConnectionTable::Close(int socket, TEntry& entry, TAdmission& admission,
                             TAdmission::TEvicted as) {
  // Its client reconnects when it needs the server again, while the new one
  // would otherwise find no room.
  ::shutdown(socket, SHUT_RDWR);
  entry.Closing = true;
  admission.Evicted = entry.Address;
  admission.EvictedAs = as;
}

TConnectionTable::TAdmission TConnectionTable::Admit(int socket, const std::string& address) {
  TAdmission admission;
  std::lock_guard lock(mutex_);
  int open = 0;
  std::map<std::string, int> ofAddresses;
  for (const auto& [fd, entry] : entries_) {
    if (entry.Closing) continue;
    ++open;
    ++ofAddresses[entry.Address];
  }
  const int ofAddress = ofAddresses[address];
  const auto ofThisAddress = [&address](const std::string& of) { return of == address; };
  // Closing one of the address's connections makes room in the server as
  // well.
  if (ofAddress >= limits_.MaxPerAddress) {
    if (!Evict(ofThisAddress, admission)) {
      admission.Refusal = std::to_string(ofAddress) +
                          " connections of this address are served already, none of them idle";
      return admission;
    }
  } else if (open >= limits_.MaxConnections) {
    const int share =
        std::max<int>(1, limits_.MaxConnections / static_cast<int>(ofAddresses.size()));
    const auto beyondShare = [&ofAddresses, share](const std::string& of) {
      const auto found = ofAddresses.find(of);
      return found != ofAddresses.end() && found->second > share;
    };
    // An address at its share makes room of its own, so that clients of
    // other addresses keep theirs; but quiet connections an address holds
    // beyond its share go first, whoever needs the room.
    const bool made = ofAddress >= share
                          ? Evict(beyondShare, admission) || Evict(ofThisAddress, admission)
                          : Evict([](const std::string&) { return true; }, admission) ||
                                EvictBusyBeyond(ofAddresses, share, admission);
    if (!made) {
      admission.Refusal =
          std::to_string(open) + " connections are served already, none of them idle";
      return admission;
    }
  }
  const Clock::time_point now = Clock::now();
  TEntry entry;
  entry.Address = address;
  entry.Since = entry.LastByte = now;
  entries_[socket] = std::move(entry);
  admission.Admitted = true;
  return admission;
}

void TConnectionTable::Enter(int socket, TPhase phase) {
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(socket);
    if (found == entries_.end()) return;
    TEntry& entry = found->second;
    const Clock::time_point now = Clock::now();
    entry.Phase = phase;
    entry.LastByte = now;
    if (phase == TPhase::Body) {
      // The request's time still runs from its first byte.
      entry.BodySince = now;
      entry.Received = 0;
    } else {
      entry.Since = now;
    }
  }
  // The watcher may be waiting without any deadline, or for a later one.
  if (phase != TPhase::Idle && phase != TPhase::Working) changed_.notify_all();
}

void TConnectionTable::Idle(int socket) {
  Enter(socket, TPhase::Idle);
}
void TConnectionTable::Receiving(int socket) {
  Enter(socket, TPhase::Line);
}
void TConnectionTable::LineRead(int socket) {
  Enter(socket, TPhase::Body);
}
void TConnectionTable::Working(int socket) {
  Enter(socket, TPhase::Working);
}
void TConnectionTable::Answering(int socket) {
  Enter(socket, TPhase::Answering);
}

void TConnectionTable::Arrived(int socket, int64_t bytes) {
  // Deadlines only move later with it: the watcher need not wake.
  std::lock_guard lock(mutex_);
  auto found = entries_.find(socket);
  if (found == entries_.end()) return;
  found->second.Received += bytes;
  found->second.LastByte = Clock::now();
}

std::string TConnectionTable::TimedOut(int socket) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(socket);
  return found != entries_.end() ? found->second.TimedOut : std::string();
}

void TConnectionTable::Remove(int socket, const std::function<void()>& close) {
  // Notified before the lock goes: once WaitEmpty has seen the last entry
  // go, the table's owner destroys it, and a remover still on its way out
  // of here would signal a condition that is no longer there.
  std::lock_guard lock(mutex_);
  close();
  entries_.erase(socket);
  changed_.notify_all();
}

void TConnectionTable::ShutdownAll() {
  std::lock_guard lock(mutex_);
  for (auto& [fd, entry] : entries_) {
    ::shutdown(fd, SHUT_RDWR);
    entry.Closing = true;
  }
}

void TConnectionTable::WaitEmpty() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return entries_.empty(); });
}

TConnectionTable::Clock::time_point TConnectionTable::Deadline(const TEntry& entry,
                                                               std::string& why) const {
  Clock::time_point deadline = entry.Since + limits_.RequestTime;
  why = "a request or its answer took longer than " + Seconds(limits_.RequestTime);
  if (entry.Phase == TPhase::Line && entry.Since + limits_.LineTime < deadline) {
    deadline = entry.Since + limits_.LineTime;
    why = "a request's first line did not arrive within " + Seconds(limits_.LineTime);
  } else if (entry.Phase == TPhase::Body) {
    const auto atMinimalRate = std::chrono::milliseconds(
        entry.Received * 1000 / std::max<int64_t>(limits_.MinBytesPerSecond, 1));
    const Clock::time_point paced = entry.BodySince + limits_.BodyGrace + atMinimalRate;
    if (paced < deadline) {
      deadline = paced;
      why =
          "a request arrived slower than " + std::to_string(limits_.MinBytesPerSecond) + " bytes/s";
    }
  }
  return deadline;
}

void TConnectionTable::Watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    for (auto& [fd, entry] : entries_) {
      if (entry.Closing || entry.Phase == TPhase::Idle || entry.Phase == TPhase::Working) continue;
      std::string why;
      const Clock::time_point deadline = Deadline(entry, why);
      if (deadline <= now) {
        ::shutdown(fd, SHUT_RDWR);
        entry.Closing = true;
        entry.TimedOut = why;
      } else if (deadline < next) {
        next = deadline;
      }
    }
    if (next == Clock::time_point::max()) {
      changed_.wait(lock);
    } else {
      changed_.wait_until(lock, next);
    }
  }
}

}  // namespace tarq
