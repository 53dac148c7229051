// The locks a runtime client has taken on data places (a form being edited
// is locked as "$" + model key, so that other computers see who holds it),
// and the keep-alive thread that renews them: the runtime forgets a lock
// that is not renewed. The client records keys before it sends LOCK and
// forgets them before it sends UNLOCK; at its end it stops the thread and
// releases whatever is left. A LOCK's answer takes out the keys it refused,
// and the client's renewal waits for a LOCK on its way (both go under one
// mutex of the client), then renews only the keys still recorded here, so
// a refused key is never taken over unseen once its holder lets it go.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/hashtree.h"

namespace tarq {

// Every 1/1680 day, about 51.4 seconds.
inline constexpr std::chrono::microseconds kKeepAliveInterval{86'400'000'000 / 1680};

// The owner a lock is taken for when none is named: computer name, "/",
// user name (either empty when the system cannot tell it).
std::string DefaultLockOwner();

// The key a model's form is locked under.
inline std::string ModelLockKey(const std::string& modelKey) { return "$" + modelKey; }

// Calls f for every non-empty TAB-separated key of keys.
template <class F>
void ForEachLockKey(std::string_view keys, F&& f) {
  while (!keys.empty()) {
    const size_t tab = keys.find('\t');
    const std::string_view key = keys.substr(0, tab);
    if (!key.empty()) f(key);
    if (tab == std::string_view::npos) break;
    keys.remove_prefix(tab + 1);
  }
}

class THeldLocks {
 public:
  // Keys of one place held for one owner, joined by TAB.
  struct THeld {
    std::string Place;
    std::string Owner;
    std::string Keys;
  };
  // Sends LOCK of keys for owner on place; may raise.
  using TRenew = std::function<void(const std::string& keys, const std::string& owner,
                                    const std::string& place)>;

  THeldLocks() = default;
  THeldLocks(const THeldLocks&) = delete;
  THeldLocks& operator=(const THeldLocks&) = delete;
  // Stops the thread when it still runs.
  ~THeldLocks();

  // Every TAB-separated key of keys is held on place for owner (empty keys
  // are skipped); a key held already takes the new owner.
  void Add(const std::string& place, const std::string& keys, const std::string& owner);

  // The keys are no longer held; a place left without keys goes.
  void Remove(const std::string& place, const std::string& keys);
  // Those of keys still held on place: what a renewal may take again.
  std::string Renewable(const std::string& place, const std::string& keys) const;
  // The keys by the owner each is held for on place, in the order their
  // owners first come; keys not held go with unheldOwner.
  std::vector<THeld> Owners(const std::string& place, const std::string& keys,
                            const std::string& unheldOwner) const;
  bool Empty() const;

  // Per place (in the tree's order), one entry per owner with its keys.
  std::vector<THeld> Snapshot() const;
  // Per place, all its keys.
  std::vector<THeld> Places() const;

  // Starts the keep-alive: every interval, renew for each place and owner
  // with the keys still held, until Stop or until stopped() is true.
  // renew's failures are its own business: the keys stay and are renewed at
  // the next interval.
  void Start(TRenew renew, std::function<bool()> stopped,
             std::chrono::steady_clock::duration interval = kKeepAliveInterval);
  // Wakes the thread at once and waits for it; wake (when given) is called
  // first, to end a renewal that waits on a server.
  void Stop(const std::function<void()>& wake = {});

 private:
  void KeepAlive(std::chrono::steady_clock::duration interval);
  std::vector<THeld> Collect(bool byOwner) const;

  mutable std::mutex mutex_;  // compound changes of the tree below
  TMHashTree tree_;           // place -> child tree of key -> owner

  TRenew renew_;
  std::function<bool()> stopped_;
  std::mutex stopMutex_;
  std::condition_variable stopSignal_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tarq
