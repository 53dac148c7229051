// How the runtime's programs learn that they are asked to stop: SIGINT,
// SIGTERM and SIGHUP arrive as a readable descriptor that the serving loop
// waits on beside its listening socket, so no thread is interrupted inside
// a command.
#pragma once

namespace tarq {

// Blocks the three signals for the calling thread and the threads it starts
// afterwards, ignores SIGPIPE, and returns the descriptor. Call before the
// first thread starts. Raises EInOutError when the system refuses.
int OpenStopSignals();

}  // namespace tarq
