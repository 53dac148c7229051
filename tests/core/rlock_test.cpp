#include "core/rlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace tarq {
namespace {

using namespace std::chrono_literals;

// Whether another thread gets the write hold within the time given. A thread
// that does not is left waiting on its own state (the lock must outlive it).
bool OtherThreadCanWrite(TRLock& lock, std::chrono::milliseconds wait = 2000ms) {
  auto got = std::make_shared<std::atomic<bool>>(false);
  std::thread([&lock, got] {
    lock.BeginWrite();
    *got = true;
    lock.EndWrite();
  }).detach();
  const auto until = std::chrono::steady_clock::now() + wait;
  while (!*got && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  return *got;
}

// A thread that takes the write hold once and notes that it got it.
class TWaitingWriter {
 public:
  explicit TWaitingWriter(TRLock& lock)
      : thread_([this, &lock] {
          lock.BeginWrite();
          got_ = true;
          lock.EndWrite();
        }) {}
  ~TWaitingWriter() {
    if (thread_.joinable()) thread_.join();
  }
  bool StillWaiting() {
    std::this_thread::sleep_for(50ms);
    return !got_;
  }
  bool Finish() {
    thread_.join();
    return got_;
  }

 private:
  std::atomic<bool> got_{false};
  std::thread thread_;
};

TEST(RLock, OwnerReentersAndReadsInsideItsWriteHold) {
  TRLock lock;
  lock.BeginWrite();
  lock.BeginWrite();
  lock.BeginWrite();
  lock.BeginRead();
  lock.EndRead();
  lock.EndWrite();
  lock.EndWrite();
  TWaitingWriter other(lock);
  EXPECT_TRUE(other.StillWaiting());
  lock.EndWrite();  // the third: now the lock is free
  EXPECT_TRUE(other.Finish());
}

TEST(RLock, WriterWaitsUntilBothReadersRelease) {
  TRLock lock;
  std::atomic<int> readersIn{0};
  std::atomic<int> release{0};
  auto reader = [&](int id) {
    lock.BeginRead();
    ++readersIn;
    while (release < id) std::this_thread::sleep_for(1ms);
    lock.EndRead();
  };
  std::thread r1(reader, 1), r2(reader, 2);
  while (readersIn < 2) std::this_thread::sleep_for(1ms);  // both inside at once

  TWaitingWriter writer(lock);
  EXPECT_TRUE(writer.StillWaiting());
  release = 1;
  r1.join();
  EXPECT_TRUE(writer.StillWaiting());
  release = 2;
  r2.join();
  EXPECT_TRUE(writer.Finish());
}

TEST(RLock, ReadersWaitWhileAWriterHolds) {
  TRLock lock;
  lock.BeginWrite();
  std::atomic<bool> read{false};
  std::thread reader([&] {
    lock.BeginRead();
    read = true;
    lock.EndRead();
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(read);
  lock.EndWrite();
  reader.join();
  EXPECT_TRUE(read);
}

TEST(RLock, ReadHoldOutlivingTheWriteHoldStillKeepsWritersOut) {
  TRLock lock;
  lock.BeginWrite();
  lock.BeginRead();
  lock.EndWrite();
  TWaitingWriter writer(lock);
  EXPECT_TRUE(writer.StillWaiting());
  lock.EndRead();
  EXPECT_TRUE(writer.Finish());
}

// Readers and writers hammer one lock; no reader may ever see a writer
// inside, nor a writer anyone else. The data they guard is plain on purpose.
TEST(RLock, ExclusionHoldsUnderContention) {
  TRLock lock;
  std::atomic<int> readersInside{0}, writersInside{0}, violations{0};
  int64_t first = 0, second = 0;  // a writer keeps them equal
  constexpr int kReaders = 5, kWriters = 3, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        TReadHold<TRLock> hold(lock);
        ++readersInside;
        if (writersInside != 0) ++violations;
        if (first != second) ++violations;
        --readersInside;
      }
    });
  }
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds / 10; ++i) {
        TWriteHold<TRLock> hold(lock);
        {
          TWriteHold<TRLock> again(lock);  // re-entry under contention
          if (++writersInside != 1 || readersInside != 0) ++violations;
          ++first;
          std::this_thread::yield();
          ++second;
          --writersInside;
        }
        TReadHold<TRLock> read(lock);
        if (first != second) ++violations;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(violations, 0);
  EXPECT_EQ(first, int64_t{kWriters} * (kRounds / 10));
  EXPECT_EQ(second, first);
}

TEST(RLock, GuardsReleaseWhenTheGuardedWorkRaises) {
  static TRLock lock;  // outlives a writer left waiting if the test fails
  try {
    TWriteHold<TRLock> hold(lock);
    throw 1;
  } catch (int) {
  }
  try {
    TReadHold<TRLock> hold(lock);
    throw 1;
  } catch (int) {
  }
  EXPECT_TRUE(OtherThreadCanWrite(lock));
}

}  // namespace
}  // namespace tarq
