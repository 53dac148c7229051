#include "core/intern.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "core/rlock.h"

namespace tarq {

namespace {

// Open addressing with linear probing. A slot is one word: the text's hash
// beside the number of its entry, so that a table of a few hundred thousand
// texts (the context ids and typed members of a large filing) costs little
// more than the texts; a lookup compares the hash in the slot and reads the
// entry only where the hashes agree. A short text sits inside its entry, so
// that is one memory access as well.
using TSlot = uint64_t;  // hash << 32 | entry number + 1; 0 is free

// Entries are never freed and never move (a deque keeps its elements where
// they are as it grows), which is what makes a handle a bare pointer.
class TInternTable {
 public:
  TInternTable() { Resize(kFirstCapacity); }

  TRLock Lock;

  const std::string* Find(std::string_view text, uint32_t hash) const {
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const TSlot slot = slots_[i];
      if (slot == 0) return nullptr;
      if (static_cast<uint32_t>(slot >> 32) == hash) {
        const std::string& entry = entries_[static_cast<uint32_t>(slot) - 1];
        if (entry.size() == text.size() && std::memcmp(entry.data(), text.data(), text.size()) == 0)
          return &entry;
      }
    }
  }

  // Under the write hold, after Find failed.
  const std::string* Add(std::string_view text, uint32_t hash) {
    // At most 70% full, so that a text not there is known after a few
    // neighbouring slots.
    if ((count_ + 1) * 10 > (mask_ + 1) * 7) Resize((mask_ + 1) * 2);
    const std::string& entry = entries_.emplace_back(text);
    Place((TSlot{hash} << 32) | static_cast<uint32_t>(entries_.size()));
    ++count_;
    return &entry;
  }

 private:
  static constexpr size_t kFirstCapacity = 1 << 12;

  void Place(TSlot slot) {
    size_t i = static_cast<uint32_t>(slot >> 32) & mask_;
    while (slots_[i] != 0) i = (i + 1) & mask_;
    slots_[i] = slot;
  }

  void Resize(size_t capacity) {
    const size_t oldCapacity = slots_ != nullptr ? mask_ + 1 : 0;
    std::unique_ptr<TSlot[]> old = std::move(slots_);
    slots_ = std::make_unique<TSlot[]>(capacity);
    mask_ = capacity - 1;
    for (size_t i = 0; i < oldCapacity; ++i)
      if (old[i] != 0) Place(old[i]);
  }

  std::unique_ptr<TSlot[]> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
  std::deque<std::string> entries_;
};

// Created on first use and not destroyed with the other static objects:
// handles live in objects that static destructors may still touch at exit.
// Only a library that is unloaded frees it (TInternTableOwner).
TInternTable*& TablePointer() {
  static TInternTable* table = new TInternTable;
  return table;
}

TInternTable& Table() { return *TablePointer(); }

uint32_t HashOf(std::string_view text) {
  const size_t hash = std::hash<std::string_view>()(text);
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

const std::string emptyInternText;

}  // namespace

const std::string& TInternHandle::EmptyText() { return emptyInternText; }

TInternTableOwner::~TInternTableOwner() { delete std::exchange(TablePointer(), nullptr); }

TInternHandle InternString(std::string_view text) {
  TInternTable& table = Table();
  const uint32_t hash = HashOf(text);
  {
    TReadHold<TRLock> hold(table.Lock);
    if (const std::string* found = table.Find(text, hash)) return TInternHandle(found);
  }
  // Another thread may have added the same text since the lookup, so it is
  // looked for again: each text has exactly one entry.
  TWriteHold<TRLock> hold(table.Lock);
  if (const std::string* found = table.Find(text, hash)) return TInternHandle(found);
  return TInternHandle(table.Add(text, hash));
}

}  // namespace tarq
