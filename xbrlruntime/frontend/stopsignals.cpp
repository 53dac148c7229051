/*
 * Blocks the stop set, which threads started later inherit, and opens a signalfd on the same set,
 * so pending stop signals wait there to be read.
 */
#include "xbrlruntime/frontend/stopsignals.h"

#include <signal.h>
#include <sys/signalfd.h>

#include <cerrno>

#include "platform/exceptions.h"

namespace tarq {

int OpenStopSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGHUP);
  if (::pthread_sigmask(SIG_BLOCK, &stop, nullptr) != 0)
    throw EInOutError("Cannot block the stop signals");
  const int fd = ::signalfd(-1, &stop, SFD_CLOEXEC);
  if (fd < 0) throw EInOutError("Cannot wait for the stop signals", errno);
  return fd;
}

}  // namespace tarq
