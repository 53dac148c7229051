#include "app/batch/batchstop.h"

#include <atomic>
#include <exception>

#include "platform/exceptions.h"

namespace tarq {

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores the flag");

void OnStopSignal(int) { stopRequested.store(true); }

}  // namespace

TBatchStopSignal::TBatchStopSignal() {
  stopRequested.store(false);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Reads and writes under way go on; the run stops at its own points.
  action.sa_flags = SA_RESTART;
  installed_ = ::sigaction(SIGTERM, &action, &before_) == 0;
}

TBatchStopSignal::~TBatchStopSignal() {
  if (installed_) ::sigaction(SIGTERM, &before_, nullptr);
}

bool BatchStopRequested() { return stopRequested.load(); }

void TBatchPump::ProcessMessages() {
  TQueuePump::ProcessMessages();
  if (stopRequested.load() && std::uncaught_exceptions() == 0) throw EAbort();
}

TBatchPump& BatchPump() {
  static TBatchPump pump;
  return pump;
}

}  // namespace tarq
