// The writers of one data file inside this process take turns in the order
// they came. SQLite lets a blocked writer poll, and a poller can lose every
// round to writers that come later, so under load a thread could wait past
// the busy timeout behind its own process's short transactions and be told
// that the file is busy "by other process". Here a writer waits its turn;
// it gives up only when one turn (or the wait for another process behind
// it) keeps the file longer than the busy timeout, which is what the busy
// answer stands for.
#pragma once

#include <sys/types.h>

#include <memory>

namespace tarq {

class TWriteQueue;

// A turn to write one data file; free as the object ends. A file that cannot
// be identified, or whose turn this thread already holds (a second
// connection inside one command), takes no turn: SQLite decides alone.
class TWriteTurn {
 public:
  // Raises EDatabaseBusy when no turn came within the rule above.
  TWriteTurn(const char* fileName, int busyTimeoutMs);
  ~TWriteTurn();
  TWriteTurn(const TWriteTurn&) = delete;
  TWriteTurn& operator=(const TWriteTurn&) = delete;

 private:
  std::shared_ptr<TWriteQueue> queue_;
};

}  // namespace tarq
