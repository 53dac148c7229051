// SIGTERM (a shutdown, `kill`, a scheduler giving up on a job), SIGINT
// (Ctrl-C) and SIGHUP (a closed terminal or ssh session) during a batch run.
// The signal only notes the stop; the run takes it at its next safe point:
// the operation under way ends with a silent abort at its next wait
// (TBatchPump), which lets go of the locks it holds as any failure does, and
// no further instruction runs. A document from outside being read stops
// where it is (TXmlPushParser::SetStopReading), its operation failing. A recalculation and a removal of zeros run in
// hidden editing windows with their own pump: the stop is taken when they
// end. Killing the process instead would leave the models locked until the
// locks time out.
//
// The program notes the stop from its start, before its modules are made:
// a signal that comes before the first instruction still ends the run with
// its line. A signal the process was started with ignored (nohup, a
// background job of a script) stays ignored.
//
// A closed console never ends a run either: SIGPIPE is ignored meanwhile,
// so a write to standard output or error whose reader has gone (the end of
// a pipe; a tee that the same Ctrl-C ended first) fails with EPIPE, and the
// run goes on to its end or its stop line in the log.
#pragma once

#include <signal.h>

#include "editor/uipump.h"

namespace tarq {

// The signals note a stop, and SIGPIPE is ignored, while one of these
// exists; the actions before come back with its end. The first one forgets
// an earlier stop; one made while another exists (a run inside the
// program's own) changes nothing.
class TBatchStopSignal {
 public:
  TBatchStopSignal();
  TBatchStopSignal(const TBatchStopSignal&) = delete;
  TBatchStopSignal& operator=(const TBatchStopSignal&) = delete;
  ~TBatchStopSignal();

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  struct sigaction before_[3] {};
  bool installed_[3] = {};
  struct sigaction pipeBefore_ {};
  bool pipeIgnored_ = false;
  bool outer_ = false;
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
