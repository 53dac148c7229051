#include "core/intern.h"

#include <functional>
#include <unordered_set>

#include "core/rlock.h"

namespace tarq {

namespace {

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

struct TextEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

// Set elements keep their addresses when the set grows, which is what makes a
// handle a bare pointer.
struct TInternTable {
  TRLock lock;
  std::unordered_set<std::string, TextHash, TextEqual> texts;
};

// Created on first use and deliberately never destroyed: handles live in
// objects that static destructors may still touch at exit.
TInternTable& Table() {
  static TInternTable* table = new TInternTable;
  return *table;
}

const std::string emptyText;

}  // namespace

const std::string& TInternHandle::Text() const { return entry_ ? *entry_ : emptyText; }

TInternHandle InternString(std::string_view text) {
  TInternTable& table = Table();
  {
    TReadHold<TRLock> hold(table.lock);
    auto found = table.texts.find(text);
    if (found != table.texts.end()) return TInternHandle(&*found);
  }
  // Another thread may have added the same text since the lookup; emplace
  // then hands back that entry, so each text has exactly one entry.
  TWriteHold<TRLock> hold(table.lock);
  auto [entry, added] = table.texts.emplace(text);
  (void)added;
  return TInternHandle(&*entry);
}

}  // namespace tarq
