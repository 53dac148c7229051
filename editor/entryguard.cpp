#include "editor/entryguard.h"

namespace tarq {

TEntryGuard::TEntryGuard(std::function<bool()> entryOpen, std::function<void(TWork)> post)
    : entryOpen_(std::move(entryOpen)), post_(std::move(post)) {}

bool TEntryGuard::Defer(const std::string& kind, TWork work) {
  if (!EntryOpen()) return false;
  Forget(kind);
  waiting_.emplace_back(kind, std::move(work));
  return true;
}

void TEntryGuard::Forget(const std::string& kind) {
  std::erase_if(waiting_, [&](const auto& waiting) { return waiting.first == kind; });
}

void TEntryGuard::EntryMayHaveEnded() {
  if (waiting_.empty() || posted_ || EntryOpen()) return;
  posted_ = true;
  std::weak_ptr<int> alive = alive_;
  post_([this, alive] {
    if (!alive.expired()) RunWaiting();
  });
}

void TEntryGuard::RunWaiting() {
  posted_ = false;
  // The next entry began before the queue came to this: its end runs it.
  if (EntryOpen()) return;
  std::weak_ptr<int> alive = alive_;
  while (!waiting_.empty()) {
    // One at a time: work may open an entry again (keys it hands on), and
    // what comes after waits for that one's end.
    if (EntryOpen()) return;
    TWork work = std::move(waiting_.front().second);
    waiting_.erase(waiting_.begin());
    work();
    if (alive.expired()) return;
  }
}

}  // namespace tarq
