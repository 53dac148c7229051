/*
 * Records the lock keys a client holds in a two-level tree (place, then key, then owner) guarded
 * by mutex_, and renews them on a background thread. Each public call holds mutex_ for its whole
 * run, so a compound change is never seen half done. Start runs KeepAlive, which waits on
 * stopSignal_ under stopMutex_, takes a Snapshot at each interval and, just before each renewal,
 * asks Renewable again, so keys removed in the meantime are not taken again. Stop sets stopping_,
 * wakes the thread and joins it; the destructor calls Stop, so the thread does not outlive the
 * object.
 */
#include "runtime/heldlocks.h"

#include <string_view>

#include "runtime/owner.h"

namespace tarq {

namespace {

// TAB is the separator ForEachLockKey splits on, so joined keys can be passed back to Renewable or
// to the renew callback.
void Append(std::string& keys, const std::string& key) {
  if (!keys.empty()) keys += '\t';
  keys += key;
}

// Adds key to the entry of owner among entries[first...], made when missing.
void AddByOwner(std::vector<THeldLocks::THeld>& entries, size_t first, const std::string& place,
                const std::string& owner, const std::string& key) {
  // The search starts at first, so Collect never merges an owner into an entry of an earlier
  // place. Example: keys a, b, c held by X, Y, X give [X: "a\tc", Y: "b"].
  size_t i = first;
  while (i < entries.size() && entries[i].Owner != owner) ++i;
  if (i == entries.size()) entries.push_back({place, owner, {}});
  Append(entries[i].Keys, key);
}

}  // namespace

std::string DefaultLockOwner() { return ComputerName() + "/" + UserName(); }

THeldLocks::~THeldLocks() { Stop(); }

void THeldLocks::Add(const std::string& place, const std::string& keys, const std::string& owner) {
  std::lock_guard lock(mutex_);
  THashTree* held = nullptr;
  ForEachLockKey(keys, [&](std::string_view key) {
    // The place node is made only once a non-empty key appears, so an Add with no keys leaves no
    // empty place behind.
    if (held == nullptr) held = tree_.FindOrAdd(place)->GetChildren();
    held->SetValue(key, owner);
  });
}

void THeldLocks::Remove(const std::string& place, const std::string& keys) {
  std::lock_guard lock(mutex_);
  THashNode* node = tree_.FindNode(place);
  if (node == nullptr) return;
  THashTree* held = node->GetChildren();
  ForEachLockKey(keys, [&](std::string_view key) { held->Delete(key); });
  // A place goes with its last key, so Empty and Snapshot never meet a place that has no keys.
  if (held->Count() == 0) tree_.Delete(place);
}

std::string THeldLocks::Renewable(const std::string& place, const std::string& keys) const {
  std::lock_guard lock(mutex_);
  std::string renewable;
  THashNode* node = tree_.FindNode(place);
  if (node == nullptr) return renewable;
  // The keys keep their given order; for example, with only "a" held, "a\tb" gives "a".
  ForEachLockKey(keys, [&](std::string_view key) {
    if (node->GetChildren()->FindNode(key) != nullptr) Append(renewable, std::string(key));
  });
  return renewable;
}

std::vector<THeldLocks::THeld> THeldLocks::Owners(const std::string& place, const std::string& keys,
                                                  const std::string& unheldOwner) const {
  std::lock_guard lock(mutex_);
  std::vector<THeld> result;
  THashNode* node = tree_.FindNode(place);
  ForEachLockKey(keys, [&](std::string_view key) {
    // When the place is not recorded, every key goes to unheldOwner.
    THashNode* held = node != nullptr ? node->GetChildren()->FindNode(key) : nullptr;
    AddByOwner(result, 0, place, held != nullptr ? held->GetValue() : unheldOwner, std::string(key));
  });
  return result;
}

bool THeldLocks::Empty() const {
  std::lock_guard lock(mutex_);
  return tree_.Count() == 0;
}

std::vector<THeldLocks::THeld> THeldLocks::Collect(bool byOwner) const {
  std::lock_guard lock(mutex_);
  std::vector<THeld> result;
  tree_.ForEach([&](THashNode& placeNode, bool&) {
    const size_t first = result.size();
    placeNode.GetChildren()->ForEach([&](THashNode& keyNode, bool&) {
      // Without byOwner every key gets the empty owner, so each place yields a single entry
      // holding all its keys.
      AddByOwner(result, first, placeNode.GetName(), byOwner ? keyNode.GetValue() : std::string(),
                 keyNode.GetName());
    });
  });
  return result;
}

std::vector<THeldLocks::THeld> THeldLocks::Snapshot() const { return Collect(true); }

std::vector<THeldLocks::THeld> THeldLocks::Places() const { return Collect(false); }

// ---- Keep-alive ----------------------------------------------------------------

void THeldLocks::Start(TRenew renew, std::function<bool()> stopped,
                       std::chrono::steady_clock::duration interval) {
  renew_ = std::move(renew);
  stopped_ = std::move(stopped);
  // Clearing stopping_ lets a new Start run again after an earlier Stop.
  stopping_ = false;
  thread_ = std::thread([this, interval] { KeepAlive(interval); });
}

void THeldLocks::Stop(const std::function<void()>& wake) {
  // Stop before any Start, or a second Stop, returns at once, so the destructor's call does
  // nothing then.
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(stopMutex_);
    // Setting stopping_ under stopMutex_ keeps the waiting thread from missing it between its
    // check and its wait.
    stopping_ = true;
  }
  stopSignal_.notify_all();
  // wake runs before the join, so a renewal waiting on a server can return and the join can end.
  if (wake) wake();
  thread_.join();
}

void THeldLocks::KeepAlive(std::chrono::steady_clock::duration interval) {
  // Only stopping_ ends the wait early; stopped() is checked at the loop's top and between
  // renewals, so it is noticed at the latest one interval later.
  const auto halted = [this] { return stopping_ || (stopped_ && stopped_()); };
  std::unique_lock lock(stopMutex_);
  auto last = std::chrono::steady_clock::now();
  while (!halted()) {
    if (stopSignal_.wait_until(lock, last + interval, [this] { return stopping_; })) break;
    // stopMutex_ is free while renewals run, so Stop can set stopping_ during a slow renewal.
    lock.unlock();
    for (THeld& held : Snapshot()) {
      {
        std::lock_guard stop(stopMutex_);
        if (halted()) break;
      }
      // Keys unlocked since the snapshot are not taken again.
      const std::string keys = Renewable(held.Place, held.Keys);
      if (keys.empty()) continue;
      try {
        renew_(keys, held.Owner, held.Place);
      } catch (...) {
        // The renewal failed as any command may (its errors were shown where
        // the transport shows them); the keys stay held, and the next
        // interval tries again.
      }
    }
    lock.lock();
    // The next interval counts from the end of the renewals, so a slow round delays the next one
    // instead of starting it at once.
    last = std::chrono::steady_clock::now();
  }
}

}  // namespace tarq
