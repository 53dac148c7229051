// SIGTERM (a shutdown, `kill`, a scheduler giving up on a job) during a
// batch run. The signal only notes the stop; the run takes it at its next
// safe point: the operation under way ends with a silent abort at its next
// wait (TBatchPump), which lets go of the locks it holds as any failure
// does, and no further instruction runs. A recalculation and a removal of
// zeros run in hidden editing windows with their own pump: the stop is
// taken when they end. Killing the process instead would
// leave the models locked until the locks time out.
#pragma once

#include <signal.h>

#include "editor/uipump.h"

namespace tarq {

// SIGTERM notes a stop while one of these exists; the action before comes
// back with its end. One at a time; a new one forgets an earlier stop.
class TBatchStopSignal {
 public:
  TBatchStopSignal();
  TBatchStopSignal(const TBatchStopSignal&) = delete;
  TBatchStopSignal& operator=(const TBatchStopSignal&) = delete;
  ~TBatchStopSignal();

 private:
  struct sigaction before_ {};
  bool installed_ = false;
};

bool BatchStopRequested();

// The pump of batch mode: there are no windows to keep alive, so its only
// work is what was posted to it; once a stop is noted it raises EAbort in
// the operation that waits on it (never while an exception unwinds).
class TBatchPump : public TQueuePump {
 public:
  void ProcessMessages() override;
};

TBatchPump& BatchPump();

}  // namespace tarq
