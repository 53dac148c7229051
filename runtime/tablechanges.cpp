#include "runtime/tablechanges.h"

#include <algorithm>
#include <string_view>

#include "core/rlock.h"
#include "runtime/heldlocks.h"

namespace tarq {

void ApplyLockChange(THashTree& table, const std::string& keys, const std::string& owner) {
  ForEachLockKey(keys, [&](std::string_view key) {
    if (owner.empty()) {
      table.Delete(key);
    } else {
      table.SetValue(key, owner);
    }
  });
}

// Field names never hold a line break; instance keys may (a file set's
// member is known by its file's name), so the key is split at the last one.
std::string InfoChangeKey(const std::string& instance, const std::string& field) {
  return instance + '\n' + field;
}

void ApplyInfoChange(THashTree& table, const std::string& key, const std::string& value) {
  const size_t split = key.rfind('\n');
  table.FindOrAdd(std::string_view(key).substr(0, split))
      ->GetChildren()
      ->SetValue(std::string_view(key).substr(split + 1), value);
}

uint64_t TTableChanges::Enter(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  // A later change of the same key decides alone; while no refresh runs,
  // the list stays as long as the keys are many.
  std::erase_if(changes_, [&](const TChange& change) { return change.Key == key; });
  changes_.push_back(TChange{nextId_++, key, value});
  // Readers of the live table hold it for reading: the change goes in whole
  // under its write hold.
  TWriteHold<const THashTree> hold(table_);
  apply_(table_, key, value);
  return changes_.back().Id;
}

void TTableChanges::Done(uint64_t change) {
  std::lock_guard lock(mutex_);
  for (TChange& kept : changes_)
    if (kept.Id == change) kept.Done = true;
}

void TTableChanges::FetchBegins() {
  std::lock_guard lock(mutex_);
  std::erase_if(changes_, [](const TChange& change) { return change.Done; });
}

void TTableChanges::Replace(THashTree& fetched) {
  std::lock_guard lock(mutex_);
  for (const TChange& change : changes_) apply_(fetched, change.Key, change.Value);
  table_.Assign(&fetched);
}

}  // namespace tarq
