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

}  // namespace
}  // namespace tarq
