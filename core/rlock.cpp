#include "core/rlock.h"

#include <chrono>
#include <thread>

namespace tarq {

namespace {

std::atomic<uint32_t> nextThreadTag{1};

// A lock is usually held for a few microseconds, so a few yields come first;
// after that the waiter sleeps a millisecond at a time.
void Backoff(int& round) {
  if (round < 16) {
    ++round;
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

uint32_t CurrentThreadTag() {
  thread_local uint32_t tag = 0;
  if (tag == 0) {
    tag = nextThreadTag.fetch_add(1, std::memory_order_relaxed);
    if (tag == 0) tag = nextThreadTag.fetch_add(1, std::memory_order_relaxed);
  }
  return tag;
}

void TRLock::BeginWrite() {
  const uint32_t me = CurrentThreadTag();
  if (owner_.load(std::memory_order_relaxed) == me) {
    state_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  int round = 0;
  for (;;) {
    int32_t expected = 0;
    if (state_.compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                     std::memory_order_relaxed))
      break;
    Backoff(round);
  }
  owner_.store(me, std::memory_order_relaxed);
}

void TRLock::EndWrite() {
  if (state_.load(std::memory_order_relaxed) > 1) {
    state_.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  owner_.store(0, std::memory_order_relaxed);
  const int32_t reads = ownerReads_;
  ownerReads_ = 0;
  // Read holds the writer still has open stay shared holds.
  state_.store(-reads, std::memory_order_release);
}

void TRLock::BeginRead() {
  if (owner_.load(std::memory_order_relaxed) == CurrentThreadTag()) {
    ++ownerReads_;
    return;
  }
  int round = 0;
  int32_t seen = state_.load(std::memory_order_relaxed);
  for (;;) {
    if (seen <= 0) {
      if (state_.compare_exchange_weak(seen, seen - 1, std::memory_order_acquire,
                                       std::memory_order_relaxed))
        return;
      continue;  // seen now holds the current value
    }
    Backoff(round);
    seen = state_.load(std::memory_order_relaxed);
  }
}

void TRLock::EndRead() {
  if (owner_.load(std::memory_order_relaxed) == CurrentThreadTag() && ownerReads_ > 0) {
    --ownerReads_;
    return;
  }
  state_.fetch_add(1, std::memory_order_release);
}

}  // namespace tarq
