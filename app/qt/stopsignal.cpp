/*
 * Turns SIGTERM into a call on the event loop's thread. The handler only writes one byte into a
 * non-blocking pipe whose read end a QSocketNotifier watches; Read drains the pipe and calls stop.
 */
#include "app/qt/stopsignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace tarq {

namespace {

// The write end shared with the handler; -1 while no object is installed.
std::atomic<int> signalPipe{-1};

// errno is saved and restored because write may change it in the interrupted code. A failed write
// is ignored: a full pipe already holds bytes that are waiting to be read.
void OnStopSignal(int) {
  const int saved = errno;
  const int fd = signalPipe.load();
  const char byte = 1;
  if (fd >= 0) (void)!::write(fd, &byte, 1);
  errno = saved;
}

}  // namespace

TStopSignal::TStopSignal(std::function<void()> stop) : stop_(std::move(stop)) {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipe_[0] = pipe_[1] = -1;
    return;
  }
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Read(); });
  signalPipe.store(pipe_[1]);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // The old action is restored in the destructor only when this call succeeded.
  installed_ = ::sigaction(SIGTERM, &action, &before_) == 0;
}

TStopSignal::~TStopSignal() {
  if (installed_) ::sigaction(SIGTERM, &before_, nullptr);
  // The handler stops writing before the pipe is closed.
  signalPipe.store(-1);
  delete notifier_;
  for (int fd : pipe_)
    if (fd >= 0) ::close(fd);
}

void TStopSignal::Read() {
  char bytes[64];
  bool signalled = false;
  while (::read(pipe_[0], bytes, sizeof bytes) > 0) signalled = true;
  if (signalled && stop_) stop_();
}

}  // namespace tarq
