// The queue of rows waiting to be measured.
#include "repgrid/autoheightqueue.h"

#include "repgrid/reprow.h"

namespace tarq {

// A function-local static, built on the first call, with initialization the language makes
// thread-safe.
TAutoHeightQueue& TAutoHeightQueue::Instance() {
  static TAutoHeightQueue queue;
  return queue;
}

void TAutoHeightQueue::Add(TXBRLRepRow& row) {
  std::lock_guard lock(mutex_);
  // Keyed by Id, so adding a row that is already queued replaces its entry instead of queueing it
  // twice.
  rows_[row.Id()] = &row;
}

void TAutoHeightQueue::Remove(const TXBRLRepRow& row) {
  std::lock_guard lock(mutex_);
  rows_.erase(row.Id());
}

bool TAutoHeightQueue::Contains(const TXBRLRepRow& row) {
  std::lock_guard lock(mutex_);
  return rows_.contains(row.Id());
}

std::vector<TXBRLRepRow*> TAutoHeightQueue::Take(const TXBRLRepGrid& grid) {
  std::lock_guard lock(mutex_);
  std::vector<TXBRLRepRow*> taken;
  // Rows come out in ascending Id order, the map's order; rows of other grids stay queued.
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (&it->second->RepGrid == &grid) {
      taken.push_back(it->second);
      it = rows_.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

}  // namespace tarq
