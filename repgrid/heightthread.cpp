// The row auto-height thread and the handing back of its heights.
#include "repgrid/heightthread.h"

#include <algorithm>
#include <exception>

#include "platform/canvas.h"
#include "platform/uitimers.h"
#include "repgrid/autoheightqueue.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprow.h"

namespace tarq {

namespace {

// Rows per batch: small enough that the first heights arrive soon after a
// large import, large enough that handing over costs nothing beside the
// measuring.
constexpr size_t kBatchRows = 256;
// How often the user-interface thread looks for finished batches while
// some are out.
constexpr int kApplyIntervalMs = 5;

std::unique_ptr<TAutoHeightThread>& TheThread() {
  static std::unique_ptr<TAutoHeightThread> thread;
  return thread;
}

}  // namespace

// ---- Jobs and batches ------------------------------------------------------------

int TRowHeightJob::Measure(TCanvas& canvas) const {
  int height = Base;
  for (const TCell& cell : Cells) {
    try {
      height = std::max(height, cell.Text.Measure(canvas) - cell.Above);
    } catch (const std::exception&) {
      break;
    }
  }
  return height;
}

THeightBatch::THeightBatch(std::vector<TRowHeightJob> jobs)
    : jobs_(std::move(jobs)), heights_(jobs_.size(), -1) {}

void THeightBatch::WaitDone() {
  std::unique_lock lock(mutex_);
  doneSignal_.wait(lock, [&] { return done_.load(std::memory_order_acquire); });
}

void THeightBatch::MarkDone() {
  {
    std::lock_guard lock(mutex_);
    done_.store(true, std::memory_order_release);
  }
  doneSignal_.notify_all();
}

// ---- The thread --------------------------------------------------------------------

TAutoHeightThread::TAutoHeightThread(TScreenCanvasMaker maker)
    : maker_(maker ? std::move(maker) : TScreenCanvasMaker(CreateScreenCanvas)), thread_([this] { Run(); }) {}

TAutoHeightThread::~TAutoHeightThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  for (const auto& batch : queue_) batch->MarkDone();
}

void TAutoHeightThread::Submit(std::shared_ptr<THeightBatch> batch) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(batch));
  }
  wake_.notify_one();
}

void TAutoHeightThread::Run() {
  std::unique_ptr<TCanvas> canvas;
  for (;;) {
    std::shared_ptr<THeightBatch> batch;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      batch = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      if (!canvas) canvas = maker_();
      for (size_t i = 0; i < batch->jobs_.size() && !batch->IsCancelled(); ++i)
        batch->heights_[i] = batch->jobs_[i].Measure(*canvas);
    } catch (const std::exception&) {
      // No canvas to measure on: the rows keep the heights they have.
    }
    batch->MarkDone();
  }
}

void StartAutoHeightThread(TScreenCanvasMaker maker) {
  if (!TheThread()) TheThread() = std::make_unique<TAutoHeightThread>(std::move(maker));
}

void StopAutoHeightThread() { TheThread().reset(); }

TAutoHeightThread* AutoHeightThread() { return TheThread().get(); }

// ---- A grid's rows in flight ---------------------------------------------------------

TRowHeightsInFlight::TRowHeightsInFlight(TXBRLRepGrid& grid) : grid_(grid) {}

TRowHeightsInFlight::~TRowHeightsInFlight() {
  for (const auto& batch : batches_) batch->Cancel();
  if (timer_ != 0)
    if (IUiTimers* timers = UiTimers()) timers->StopTimer(timer_);
}

void TRowHeightsInFlight::MeasureQueued() {
  const std::vector<TXBRLRepRow*> rows = TAutoHeightQueue::Instance().Take(grid_);
  if (rows.empty()) return;
  TAutoHeightThread* thread = AutoHeightThread();
  if (!thread) {
    for (TXBRLRepRow* row : rows) row->UpdateAutoHeight(false);
    return;
  }
  for (size_t first = 0; first < rows.size(); first += kBatchRows) {
    std::vector<TRowHeightJob> jobs;
    const size_t last = std::min(rows.size(), first + kBatchRows);
    jobs.reserve(last - first);
    for (size_t i = first; i < last; ++i) jobs.push_back(rows[i]->AutoHeightJob());
    auto batch = std::make_shared<THeightBatch>(std::move(jobs));
    for (const TRowHeightJob& job : batch->Jobs()) newest_[job.RowId] = batch.get();
    batches_.push_back(batch);
    thread->Submit(std::move(batch));
  }
  IUiTimers* timers = UiTimers();
  if (!timers) {
    // Nothing would come back later: whoever filled the grid reads its
    // heights next.
    Apply(true);
    return;
  }
  if (timer_ == 0)
    timer_ = timers->StartTimer(kApplyIntervalMs, [this] {
      Apply(false);
      if (Pending()) return;
      // The timer's own tick may stop it.
      if (IUiTimers* installed = UiTimers()) installed->StopTimer(timer_);
      timer_ = 0;
    });
}

void TRowHeightsInFlight::Forget(const TXBRLRepRow& row) {
  if (!newest_.empty()) newest_.erase(row.Id());
}

void TRowHeightsInFlight::Apply(bool wait) {
  bool changed = false;
  for (auto it = batches_.begin(); it != batches_.end();) {
    THeightBatch& batch = **it;
    if (wait) batch.WaitDone();
    if (!batch.IsDone()) {
      ++it;
      continue;
    }
    const std::vector<TRowHeightJob>& jobs = batch.Jobs();
    const std::vector<int>& heights = batch.Heights();
    for (size_t i = 0; i < jobs.size(); ++i) {
      const auto newest = newest_.find(jobs[i].RowId);
      if (newest == newest_.end() || newest->second != &batch) continue;
      newest_.erase(newest);
      // Rows are known by an id never reused, so a row freed meanwhile is
      // simply not found.
      auto* row = dynamic_cast<TXBRLRepRow*>(grid_.FindDimension(jobs[i].RowId));
      if (!row || heights[i] < 0 || row->AutoHeight == heights[i]) continue;
      row->AutoHeight = heights[i];
      changed = true;
    }
    it = batches_.erase(it);
  }
  if (changed && !grid_.Loading()) {
    grid_.UpdateView();
    grid_.Invalidate();
  }
}

}  // namespace tarq
