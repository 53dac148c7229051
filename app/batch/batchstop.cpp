#include "app/batch/batchstop.h"

#include <atomic>
#include <exception>
#include <iterator>

#include "platform/exceptions.h"
#include "platform/xmlpush.h"

namespace tarq {

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores the flag");

void OnStopSignal(int) {
  stopRequested.store(true);
  // A document being read is no safe point of its own: its parse stops.
  TXmlPushParser::SetStopReading(true);
}

// Whether a TBatchStopSignal holds the signals now (the main thread's only).
bool active = false;

}  // namespace

TBatchStopSignal::TBatchStopSignal() {
  if (active) return;
  active = true;
  outer_ = true;
  stopRequested.store(false);
  TXmlPushParser::SetStopReading(false);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Reads and writes under way go on; the run stops at its own points.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (::sigaction(kSignals[i], nullptr, &before_[i]) != 0 || before_[i].sa_handler == SIG_IGN) continue;
    installed_[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  pipeIgnored_ = ::sigaction(SIGPIPE, &ignore, &pipeBefore_) == 0;
}

TBatchStopSignal::~TBatchStopSignal() {
  if (!outer_) return;
  for (size_t i = 0; i < std::size(kSignals); ++i)
    if (installed_[i]) ::sigaction(kSignals[i], &before_[i], nullptr);
  if (pipeIgnored_) ::sigaction(SIGPIPE, &pipeBefore_, nullptr);
  TXmlPushParser::SetStopReading(false);
  active = false;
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
