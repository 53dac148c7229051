// The row auto-height thread: rows of report grids filled in bulk are
// measured on one background thread, started once for the process.
//
// The thread never reaches a grid. On the user-interface thread each queued
// row is read into a TRowHeightJob (texts, fonts, widths and the heights of
// the rows above, all copied); the thread measures jobs on canvases from the
// maker it was given, and the heights come back to the user-interface
// thread, which gives them to the rows that are still there and were not
// measured anew meanwhile (TRowHeightsInFlight).
//
// Ownership: StartAutoHeightThread makes the one thread and
// StopAutoHeightThread joins and frees it; a grid owns its
// TRowHeightsInFlight. Batches are shared by the thread and the grid that
// handed them over, so either may go first.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "grid/autoheighttext.h"
#include "grid/screencanvas.h"

namespace tarq {

class TXBRLRepGrid;
class TXBRLRepRow;

// A row's automatic height as plain data: its engine height and, for each
// auto-sized range that ends in it, the text to measure and the heights of
// the rows above that the range already spans.
struct TRowHeightJob {
  struct TCell {
    TAutoHeightText Text;
    int Above = 0;
  };
  int RowId = 0;
  int Base = 0;
  std::vector<TCell> Cells;

  // Base raised to what each cell still needs. A cell whose measuring raises
  // ends the row: the height found so far stays.
  int Measure(TCanvas& canvas) const;
};

// Rows handed to the thread in one piece, measured in order.
class THeightBatch {
 public:
  explicit THeightBatch(std::vector<TRowHeightJob> jobs);

  const std::vector<TRowHeightJob>& Jobs() const { return jobs_; }
  // The height of each job once done; -1 for one that was not measured (the
  // batch was cancelled, or the thread stopped first).
  const std::vector<int>& Heights() const { return heights_; }
  bool IsDone() const { return done_.load(std::memory_order_acquire); }
  void WaitDone();
  // Its rows are gone: the thread skips what it has not measured yet.
  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool IsCancelled() const { return cancelled_.load(std::memory_order_relaxed); }

 private:
  friend class TAutoHeightThread;
  void MarkDone();

  const std::vector<TRowHeightJob> jobs_;
  // Written by the thread only, read by the grid only once done.
  std::vector<int> heights_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  std::condition_variable doneSignal_;
};

class TAutoHeightThread {
 public:
  // maker gives the canvases the thread measures on; it is called on the
  // thread.
  explicit TAutoHeightThread(TScreenCanvasMaker maker);
  // Asks the thread to stop and waits for it; batches it has not begun are
  // done with nothing measured.
  ~TAutoHeightThread();
  TAutoHeightThread(const TAutoHeightThread&) = delete;
  TAutoHeightThread& operator=(const TAutoHeightThread&) = delete;

  void Submit(std::shared_ptr<THeightBatch> batch);

 private:
  void Run();

  TScreenCanvasMaker maker_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<THeightBatch>> queue_;
  bool stop_ = false;
  std::thread thread_;
};

// The process's thread: started at start-up (with no maker it measures on
// CreateScreenCanvas), stopped at the end. Called on the user-interface
// thread. While none runs, queued rows are measured on the user-interface
// thread when their grid's bulk filling ends.
void StartAutoHeightThread(TScreenCanvasMaker maker = {});
void StopAutoHeightThread();
TAutoHeightThread* AutoHeightThread();

// The rows of one grid that the thread is measuring, and the handing back of
// their heights. Lives on the user-interface thread.
class TRowHeightsInFlight {
 public:
  explicit TRowHeightsInFlight(TXBRLRepGrid& grid);
  // The batches still out are cancelled.
  ~TRowHeightsInFlight();
  TRowHeightsInFlight(const TRowHeightsInFlight&) = delete;
  TRowHeightsInFlight& operator=(const TRowHeightsInFlight&) = delete;

  // The grid's queued rows leave the queue for the thread. Their heights
  // come back on the user-interface timers when they are installed, else
  // before this returns. With no thread running the rows are measured here.
  void MeasureQueued();
  // The row was measured on the spot: a height still on its way for it is
  // stale.
  void Forget(const TXBRLRepRow& row);
  // Gives the rows the heights of the batches the thread has finished; with
  // wait, of all of them, waiting for the thread.
  void Apply(bool wait);
  bool Pending() const { return !batches_.empty(); }

 private:
  TXBRLRepGrid& grid_;
  std::deque<std::shared_ptr<THeightBatch>> batches_;
  // Row id to the batch holding the newest job for that row.
  std::unordered_map<int, const THeightBatch*> newest_;
  int timer_ = 0;
};

}  // namespace tarq
