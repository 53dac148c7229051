#include "xbrlruntime/lockserver/connectiontable.h"

#include <sys/socket.h>

#include <cerrno>

namespace tarq {

namespace {

// Whether the client has sent nothing that its connection's thread has yet
// to read: only such a connection may be closed for being idle.
bool NothingPending(int socket) {
  char byte;
  const ssize_t n = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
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

TConnectionTable::TAdmission TConnectionTable::Admit(int socket, const std::string& address) {
  TAdmission admission;
  std::lock_guard lock(mutex_);
  int open = 0;
  int ofAddress = 0;
  for (const auto& [fd, entry] : entries_) {
    if (entry.Closing) continue;
    ++open;
    if (entry.Address == address) ++ofAddress;
  }
  if (ofAddress >= limits_.MaxPerAddress) {
    admission.Refusal =
        std::to_string(ofAddress) + " connections of this address are served already";
    return admission;
  }
  if (open >= limits_.MaxConnections) {
    // The connection idle longest gives way: its client reconnects when it
    // needs the server again, while the new one would otherwise find no room.
    TEntry* oldest = nullptr;
    int oldestSocket = -1;
    for (auto& [fd, entry] : entries_) {
      if (entry.Closing || entry.Phase != TPhase::Idle) continue;
      if (oldest != nullptr && entry.Since >= oldest->Since) continue;
      if (!NothingPending(fd)) continue;
      oldest = &entry;
      oldestSocket = fd;
    }
    if (oldest == nullptr) {
      admission.Refusal =
          std::to_string(open) + " connections are served already, none of them idle";
      return admission;
    }
    ::shutdown(oldestSocket, SHUT_RDWR);
    oldest->Closing = true;
    admission.Evicted = oldest->Address;
  }
  entries_[socket] = TEntry{address, TPhase::Idle, Clock::now()};
  admission.Admitted = true;
  return admission;
}

void TConnectionTable::Enter(int socket, TPhase phase) {
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(socket);
    if (found == entries_.end()) return;
    found->second.Phase = phase;
    found->second.Since = Clock::now();
  }
  // The watcher may be waiting without any deadline, or for a later one.
  if (phase == TPhase::Receiving || phase == TPhase::Answering) changed_.notify_all();
}

void TConnectionTable::Idle(int socket) { Enter(socket, TPhase::Idle); }
void TConnectionTable::Receiving(int socket) { Enter(socket, TPhase::Receiving); }
void TConnectionTable::Working(int socket) { Enter(socket, TPhase::Working); }
void TConnectionTable::Answering(int socket) { Enter(socket, TPhase::Answering); }

bool TConnectionTable::TimedOut(int socket) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(socket);
  return found != entries_.end() && found->second.TimedOut;
}

void TConnectionTable::Remove(int socket, const std::function<void()>& close) {
  {
    std::lock_guard lock(mutex_);
    close();
    entries_.erase(socket);
  }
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

void TConnectionTable::Watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    for (auto& [fd, entry] : entries_) {
      if (entry.Closing || (entry.Phase != TPhase::Receiving && entry.Phase != TPhase::Answering))
        continue;
      const Clock::time_point deadline = entry.Since + limits_.RequestTime;
      if (deadline <= now) {
        ::shutdown(fd, SHUT_RDWR);
        entry.Closing = true;
        entry.TimedOut = true;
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
