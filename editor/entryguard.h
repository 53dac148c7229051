// TEntryGuard: what the user types into a cell, from its first key to its
// end (Return, Tab, an arrow, a click elsewhere, Escape, a turn to another
// window), is one act of his.
// The editing window's own work that comes unbidden meanwhile (an autosave
// tick, a round of the main window that learns who holds a page, a page to
// be loaded anew) would cut the entry, join it to the next or put a box in
// the middle of it. Such work asks the guard first: while an entry is open
// it waits here, and runs once the entry has ended, in the order it came;
// of work of one kind only the last counts (what the program learned last).
//
// Model code: the window tells it whether an entry is open (entryOpen) and
// how to run work from its queue (post), so that what waited runs after the
// key or click that ended the entry is done with, never inside it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarq {

class TEntryGuard {
 public:
  using TWork = std::function<void()>;

  TEntryGuard(std::function<bool()> entryOpen, std::function<void(TWork)> post);
  TEntryGuard(const TEntryGuard&) = delete;
  TEntryGuard& operator=(const TEntryGuard&) = delete;

  // Whether the user has an entry open now.
  bool EntryOpen() const { return entryOpen_(); }
  // While an entry is open: keeps work for its end, in place of work of the
  // same kind that waits already, and answers true; the caller does nothing
  // now. Otherwise false: the caller goes on at once.
  bool Defer(const std::string& kind, TWork work);
  // An entry may have ended (an editor closed, what no cell took said):
  // what waited runs from the window's queue once none is open, or goes
  // on waiting for the end of the entry begun meanwhile.
  void EntryMayHaveEnded();

 private:
  void Forget(const std::string& kind);
  void RunWaiting();

  std::function<bool()> entryOpen_;
  std::function<void(TWork)> post_;
  std::vector<std::pair<std::string, TWork>> waiting_;
  bool posted_ = false;
  // Gone with the guard: a run posted before stays undone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tarq
