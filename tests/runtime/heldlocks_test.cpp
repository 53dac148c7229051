// Held lock keys per data place and their keep-alive, with a short interval
// and a renewal that records what it would send.
#include "runtime/heldlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "runtime/owner.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;

// Keys joined by TAB come in the tree's order; the tests compare them sorted
// and joined by ",".
std::string SortedKeys(const std::string& keys) {
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    const size_t tab = keys.find('\t', from);
    parts.push_back(keys.substr(from, tab - from));
    if (tab == std::string::npos) break;
    from = tab + 1;
  }
  std::sort(parts.begin(), parts.end());
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ",") + part;
  return text;
}

// What the keep-alive sent, one "place|owner|keys" text per renewal.
class TRenewals {
 public:
  THeldLocks::TRenew Renew() {
    return [this](const std::string& keys, const std::string& owner, const std::string& place) {
      std::lock_guard lock(mutex_);
      sent_.push_back(place + "|" + owner + "|" + SortedKeys(keys));
      changed_.notify_all();
      if (fail_) throw std::runtime_error("server gone");
    };
  }
  void SetFailing(bool fail) {
    std::lock_guard lock(mutex_);
    fail_ = fail;
  }
  // Waits until count renewals of text have been sent.
  bool WaitFor(const std::string& text, size_t count, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return Count(text) >= count; });
  }
  size_t CountOf(const std::string& text) {
    std::lock_guard lock(mutex_);
    return Count(text);
  }
  size_t Total() {
    std::lock_guard lock(mutex_);
    return sent_.size();
  }

 private:
  size_t Count(const std::string& text) const {
    return static_cast<size_t>(std::count(sent_.begin(), sent_.end(), text));
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> sent_;
  bool fail_ = false;
};

std::string Describe(const std::vector<THeldLocks::THeld>& held) {
  std::vector<std::string> entries;
  for (const auto& h : held) entries.push_back(h.Place + "|" + h.Owner + "|" + SortedKeys(h.Keys));
  std::sort(entries.begin(), entries.end());
  std::string text;
  for (const std::string& entry : entries) text += (text.empty() ? "" : ";") + entry;
  return text;
}

TEST(HeldLocks, KeysArePerPlaceAndOwnerAndAPlaceGoesWithItsLastKey) {
  THeldLocks held;
  held.Add("p1", "$a\t$b", "pc/ann");
  held.Add("p1", "$c", "pc/bob");
  held.Add("p2", "$a\t\t", "pc/ann");  // empty keys are no keys
  held.Add("p3", "", "pc/ann");
  // One entry per place and owner.
  EXPECT_EQ(Describe(held.Snapshot()), "p1|pc/ann|$a,$b;p1|pc/bob|$c;p2|pc/ann|$a");
  EXPECT_EQ(Describe(held.Places()), "p1||$a,$b,$c;p2||$a");
  // A key locked again takes the new owner.
  held.Add("p2", "$a", "pc/bob");
  EXPECT_EQ(Describe(held.Snapshot()), "p1|pc/ann|$a,$b;p1|pc/bob|$c;p2|pc/bob|$a");

  // One unlock of the text both keys were locked with releases both.
  held.Remove("p1", "$a\t$b");
  EXPECT_EQ(Describe(held.Snapshot()), "p1|pc/bob|$c;p2|pc/bob|$a");
  held.Remove("p1", "$c");
  held.Remove("p9", "$c");  // a place never locked
  EXPECT_EQ(Describe(held.Snapshot()), "p2|pc/bob|$a");
  held.Remove("p2", "$a");
  EXPECT_TRUE(held.Empty());
}

TEST(HeldLocks, KeepAliveRenewsWhatIsHeldAtEveryInterval) {
  TRenewals renewals;
  THeldLocks held;
  held.Add("p1", "$a\t$b", "pc/ann");
  held.Start(renewals.Renew(), nullptr, 20ms);

  // Both keys of one call are renewed together, with their owner.
  ASSERT_TRUE(renewals.WaitFor("p1|pc/ann|$a,$b", 3));

  // An unlocked place is no longer renewed.
  held.Add("p2", "$c", "pc/ann");
  ASSERT_TRUE(renewals.WaitFor("p2|pc/ann|$c", 1));
  held.Remove("p1", "$a\t$b");
  const size_t before = renewals.CountOf("p1|pc/ann|$a,$b");
  ASSERT_TRUE(renewals.WaitFor("p2|pc/ann|$c", 4));
  EXPECT_LE(renewals.CountOf("p1|pc/ann|$a,$b"), before + 1);  // one pass may have been under way

  // A key locked again after its unlock is renewed again.
  held.Add("p1", "$a", "pc/ann");
  EXPECT_TRUE(renewals.WaitFor("p1|pc/ann|$a", 2));
  held.Stop();
}

TEST(HeldLocks, FailedRenewalKeepsTheKeysForTheNextInterval) {
  TRenewals renewals;
  renewals.SetFailing(true);
  THeldLocks held;
  held.Add("p1", "$a", "pc/ann");
  held.Start(renewals.Renew(), nullptr, 20ms);
  ASSERT_TRUE(renewals.WaitFor("p1|pc/ann|$a", 3));
  held.Stop();
  EXPECT_EQ(Describe(held.Snapshot()), "p1|pc/ann|$a");
}

TEST(HeldLocks, FatalStateEndsTheKeepAliveForGood) {
  TRenewals renewals;
  std::atomic<bool> fatal{false};
  std::atomic<bool> seen{false};
  THeldLocks held;
  held.Add("p1", "$a", "pc/ann");
  held.Start(renewals.Renew(), [&] { return seen = fatal.load(); }, 20ms);
  ASSERT_TRUE(renewals.WaitFor("p1|pc/ann|$a", 1));
  fatal = true;
  // Whatever pass was under way ends once the thread has looked at the
  // state; after it nothing more is sent.
  for (int i = 0; i < 3000 && !seen; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(seen);
  const size_t settled = renewals.Total();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(renewals.Total(), settled);
  held.Stop();
}

TEST(HeldLocks, StopWakesTheThreadAndItsRenewal) {
  // An interval of an hour: Stop must not wait for it.
  {
    TRenewals renewals;
    THeldLocks held;
    held.Add("p1", "$a", "pc/ann");
    held.Start(renewals.Renew(), nullptr, 1h);
    held.Stop();
    EXPECT_EQ(renewals.Total(), 0u);
  }
  // A renewal waiting on its server is woken through the callback.
  THeldLocks held;
  held.Add("p1", "$a", "pc/ann");
  std::mutex mutex;
  std::condition_variable cv;
  bool inside = false, woken = false;
  held.Start(
      [&](const std::string&, const std::string&, const std::string&) {
        std::unique_lock lock(mutex);
        inside = true;
        cv.notify_all();
        cv.wait(lock, [&] { return woken; });
      },
      nullptr, 1ms);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return inside; }));
  }
  held.Stop([&] {
    std::lock_guard lock(mutex);
    woken = true;
    cv.notify_all();
  });
  EXPECT_TRUE(woken);
}

TEST(HeldLocks, DefaultOwnerIsComputerAndUser) {
  EXPECT_EQ(DefaultLockOwner(), ComputerName() + "/" + UserName());
  EXPECT_NE(DefaultLockOwner().find('/'), std::string::npos);
}

}  // namespace
}  // namespace tarq
