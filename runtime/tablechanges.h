// TTableChanges, a table of the façade together with the changes this
// computer made to it lately. LOCK and UNLOCK show in the locks table at
// once, and a field of instance information this computer sets shows in
// that table at once, while the façade's thread replaces each table with
// what the server answers now and then; an answer asked for before a change
// reached the server would undo that change until the next refresh. Each
// change is kept until a fetch begins after its command has returned, and
// is applied again to every table fetched meanwhile.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/hashtree.h"

namespace tarq {

class TTableChanges {
 public:
  // Puts one change into a table: the live one (Enter holds it for
  // writing meanwhile) or one just fetched.
  using TApply = void (*)(THashTree& table, const std::string& key, const std::string& value);

  // The table must outlive this object.
  TTableChanges(TMHashTree& table, TApply apply) : table_(table), apply_(apply) {}
  TTableChanges(const TTableChanges&) = delete;
  TTableChanges& operator=(const TTableChanges&) = delete;

  // Enters the change in the table at once; returns it, to be passed to
  // Done once its command has returned, whatever its outcome. A later change
  // of the same key replaces an earlier one.
  uint64_t Enter(const std::string& key, const std::string& value);
  void Done(uint64_t change);

  // Before the table is asked for: what is done by now is in the answer.
  void FetchBegins();
  // Puts the fetched table in place with the changes still kept applied.
  void Replace(THashTree& fetched);

 private:
  struct TChange {
    uint64_t Id;
    std::string Key;
    std::string Value;
    bool Done = false;
  };

  TMHashTree& table_;
  const TApply apply_;
  std::mutex mutex_;  // changes_, nextId_ and the writes to table_
  std::vector<TChange> changes_;
  uint64_t nextId_ = 1;
};

// The locks table: keys taken or given up together (joined by TAB) are
// entries of their own; an empty owner removes them.
void ApplyLockChange(THashTree& table, const std::string& keys, const std::string& owner);

// The instance information: the key is the instance and its field, as
// InfoChangeKey joins them.
std::string InfoChangeKey(const std::string& instance, const std::string& field);
void ApplyInfoChange(THashTree& table, const std::string& key, const std::string& value);

// Marks a change done when its command has returned, by an error as well.
class TTableChangeSent {
 public:
  TTableChangeSent(TTableChanges& changes, uint64_t change) : changes_(changes), change_(change) {}
  TTableChangeSent(const TTableChangeSent&) = delete;
  TTableChangeSent& operator=(const TTableChangeSent&) = delete;
  ~TTableChangeSent() { changes_.Done(change_); }

 private:
  TTableChanges& changes_;
  uint64_t change_;
};

}  // namespace tarq
