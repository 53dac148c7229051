#include "runtime/lockchanges.h"

#include <algorithm>
#include <string_view>

#include "runtime/heldlocks.h"

namespace tarq {

// Keys taken or given up together are entries of their own in the table.
void TLockChanges::Apply(THashTree& table, const TChange& change) {
  ForEachLockKey(change.Keys, [&](std::string_view key) {
    if (change.Owner.empty()) {
      table.Delete(key);
    } else {
      table.SetValue(key, change.Owner);
    }
  });
}

uint64_t TLockChanges::Enter(const std::string& keys, const std::string& owner) {
  std::lock_guard lock(mutex_);
  // A later change of the same keys decides alone; while no refresh runs,
  // the list stays as long as the keys are many.
  std::erase_if(changes_, [&](const TChange& change) { return change.Keys == keys; });
  changes_.push_back(TChange{nextId_++, keys, owner});
  Apply(table_, changes_.back());
  return changes_.back().Id;
}

void TLockChanges::Done(uint64_t change) {
  std::lock_guard lock(mutex_);
  for (TChange& kept : changes_)
    if (kept.Id == change) kept.Done = true;
}

void TLockChanges::FetchBegins() {
  std::lock_guard lock(mutex_);
  std::erase_if(changes_, [](const TChange& change) { return change.Done; });
}

void TLockChanges::Replace(THashTree& fetched) {
  std::lock_guard lock(mutex_);
  for (const TChange& change : changes_) Apply(fetched, change);
  table_.Assign(&fetched);
}

}  // namespace tarq
