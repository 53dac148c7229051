// TRLock: a small spin lock with one re-entrant writer and any number of
// shared readers, plus scope guards that pair every Begin with its End.
#pragma once

#include <atomic>
#include <cstdint>

namespace tarq {

// Waiting spins with short sleeps; there are no kernel objects and no
// fairness, so a steady stream of readers can keep a writer waiting.
//
// The writer may re-enter BeginWrite and may take read holds inside its write
// hold. A read hold cannot be upgraded: a thread that reads (and does not own
// the write hold) must end its read before it asks to write, or it waits for
// ever. A read hold still open when its writer's last EndWrite runs becomes an
// ordinary shared hold, so nobody else can write before it ends.
class TRLock {
 public:
  TRLock() = default;
  TRLock(const TRLock&) = delete;
  TRLock& operator=(const TRLock&) = delete;

  void BeginWrite();
  void EndWrite();
  void BeginRead();
  void EndRead();

 private:
  // Readers and the writer share one word so that no reader can slip in
  // between a writer's check and its claim: 0 free, n > 0 write hold of depth
  // n, -n held by n readers.
  std::atomic<int32_t> state_{0};
  // The thread holding the write hold, 0 when none. Only that thread writes it.
  std::atomic<uint32_t> owner_{0};
  // Read holds the writer took inside its own write hold; only it touches them.
  int32_t ownerReads_ = 0;
};

// A small number naming the calling thread, never 0.
uint32_t CurrentThreadTag();

// Scope guards for TRLock and for anything else with the same four operations
// (the hash trees).
template <class L>
class TReadHold {
 public:
  explicit TReadHold(L& lock) : lock_(lock) { lock_.BeginRead(); }
  ~TReadHold() { lock_.EndRead(); }
  TReadHold(const TReadHold&) = delete;
  TReadHold& operator=(const TReadHold&) = delete;

 private:
  L& lock_;
};

template <class L>
class TWriteHold {
 public:
  explicit TWriteHold(L& lock) : lock_(lock) { lock_.BeginWrite(); }
  ~TWriteHold() { lock_.EndWrite(); }
  TWriteHold(const TWriteHold&) = delete;
  TWriteHold& operator=(const TWriteHold&) = delete;

 private:
  L& lock_;
};

}  // namespace tarq
