// TLockChanges, the locks table of the façade together with the locks this
// computer took or gave up lately. LOCK and UNLOCK show in the table at
// once, while the façade's thread replaces the table with what the server
// answers now and then; an answer asked for before a change reached the
// server would undo that change until the next refresh. Each change is kept
// until a fetch begins after its command has returned, and is applied again
// to every table fetched meanwhile.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/hashtree.h"

namespace tarq {

class TLockChanges {
 public:
  // The table must outlive this object.
  explicit TLockChanges(TMHashTree& table) : table_(table) {}
  TLockChanges(const TLockChanges&) = delete;
  TLockChanges& operator=(const TLockChanges&) = delete;

  // Enters keys (joined by TAB) with owner in the table at once (an empty owner removes
  // them); returns the change, to be passed to Done once its command has
  // returned, whatever its outcome.
  uint64_t Enter(const std::string& keys, const std::string& owner);
  void Done(uint64_t change);

  // Before the table is asked for: what is done by now is in the answer.
  void FetchBegins();
  // Puts the fetched table in place with the changes still kept applied.
  void Replace(THashTree& fetched);

 private:
  struct TChange {
    uint64_t Id;
    std::string Keys;
    std::string Owner;
    bool Done = false;
  };
  static void Apply(THashTree& table, const TChange& change);

  TMHashTree& table_;
  std::mutex mutex_;  // changes_, nextId_ and the writes to table_
  std::vector<TChange> changes_;
  uint64_t nextId_ = 1;
};

// Marks a change done when its command has returned, by an error as well.
class TLockChangeSent {
 public:
  TLockChangeSent(TLockChanges& changes, uint64_t change) : changes_(changes), change_(change) {}
  TLockChangeSent(const TLockChangeSent&) = delete;
  TLockChangeSent& operator=(const TLockChangeSent&) = delete;
  ~TLockChangeSent() { changes_.Done(change_); }

 private:
  TLockChanges& changes_;
  uint64_t change_;
};

}  // namespace tarq
