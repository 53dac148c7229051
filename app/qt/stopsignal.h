// The stop signal of the windowed program: SIGTERM (a shutdown, the end of
// the desktop session, `kill`) comes to the user-interface thread as a call,
// so that the program ends as a normal close does. The signal handler only
// writes a byte into a pipe that a socket notifier of the event loop reads.
#pragma once

#include <signal.h>

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tarq {

class TStopSignal : public QObject {
 public:
  // stop runs on this thread at every SIGTERM. One object at a time.
  explicit TStopSignal(std::function<void()> stop);
  TStopSignal(const TStopSignal&) = delete;
  TStopSignal& operator=(const TStopSignal&) = delete;
  // The signal's action before comes back.
  ~TStopSignal() override;

 private:
  void Read();

  std::function<void()> stop_;
  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
  struct sigaction before_ {};
  bool installed_ = false;
};

}  // namespace tarq
