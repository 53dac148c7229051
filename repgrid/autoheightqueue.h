// The process-wide queue of report rows waiting to have their automatic
// height measured: rows filled in bulk are queued (once each, keyed by the
// row's identity) instead of being measured on the spot.
#pragma once

#include <map>
#include <mutex>
#include <vector>

namespace tarq {

class TXBRLRepGrid;
class TXBRLRepRow;

class TAutoHeightQueue {
 public:
  // The one queue of the process, made on first use.
  static TAutoHeightQueue& Instance();

  void Add(TXBRLRepRow& row);
  // A row leaves the queue before it is freed.
  void Remove(const TXBRLRepRow& row);
  bool Contains(const TXBRLRepRow& row);
  // The queued rows of grid, taken out of the queue, in queue order.
  std::vector<TXBRLRepRow*> Take(const TXBRLRepGrid& grid);

 private:
  TAutoHeightQueue() = default;

  std::mutex mutex_;
  std::map<int, TXBRLRepRow*> rows_;
};

}  // namespace tarq
