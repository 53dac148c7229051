#include "core/intern.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tarq {
namespace {

TEST(Intern, NullAndEmptyBothReadAsEmpty) {
  TInternHandle null;
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ(InternedString(null), "");
  TInternHandle empty = InternString("");
  EXPECT_FALSE(empty.IsNull());
  EXPECT_EQ(empty.Text(), "");
  EXPECT_TRUE(empty == null);
  EXPECT_FALSE(InternString("x") == null);
}

TEST(Intern, TextsAreKeptOncePerExactSpelling) {
  TInternHandle a = InternString("Контекст");
  TInternHandle b = InternString(std::string("Контекст"));
  TInternHandle upper = InternString("КОНТЕКСТ");
  EXPECT_TRUE(a == b);
  EXPECT_EQ(&a.Text(), &b.Text());  // one entry
  EXPECT_FALSE(a == upper);
  EXPECT_TRUE(a == std::string_view("Контекст"));
  EXPECT_FALSE(InternString("abc") == InternString("ABC"));
  // Texts with zero bytes or that are prefixes of each other stay apart.
  EXPECT_FALSE(InternString(std::string("a\0b", 3)) == InternString("a"));
}

TEST(Intern, ThreadsInterningTheSameTextsShareEntries) {
  constexpr int kThreads = 8, kTexts = 2048;  // odd steps visit every text
  std::vector<std::vector<const std::string*>> seen(kThreads, std::vector<const std::string*>(kTexts));
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      // Each thread goes through the texts in its own order.
      for (int i = 0; i < kTexts; ++i) {
        const int k = (i * (2 * t + 1) + t * 131) % kTexts;
        seen[t][k] = &InternString("race-" + std::to_string(k)).Text();
      }
    });
  }
  go = true;
  for (auto& th : threads) th.join();
  for (int k = 0; k < kTexts; ++k) {
    EXPECT_EQ(*seen[0][k], "race-" + std::to_string(k));
    for (int t = 1; t < kThreads; ++t) ASSERT_EQ(seen[t][k], seen[0][k]) << k;
  }
}

TEST(Intern, HandlesStayWhileTheTableGrowsUnderOtherThreads) {
  // Enough new texts to make the table grow several times, interned on one
  // thread while others keep looking up texts interned before.
  constexpr int kOld = 1000, kNew = 50000;
  std::vector<TInternHandle> old;
  for (int i = 0; i < kOld; ++i) old.push_back(InternString("grow-old-" + std::to_string(i)));
  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      while (!done)
        for (int i = 0; i < kOld; ++i)
          if (!(InternString("grow-old-" + std::to_string(i)) == old[i])) ++mismatches;
    });
  std::vector<const std::string*> made;
  for (int i = 0; i < kNew; ++i) made.push_back(&InternString("grow-new-" + std::to_string(i)).Text());
  done = true;
  for (auto& th : readers) th.join();
  EXPECT_EQ(mismatches, 0);
  for (int i = 0; i < kNew; ++i) {
    ASSERT_EQ(*made[i], "grow-new-" + std::to_string(i));
    ASSERT_EQ(&InternString("grow-new-" + std::to_string(i)).Text(), made[i]) << i;
  }
}

}  // namespace
}  // namespace tarq
