#include "core/blockcache.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <set>
#include <vector>

#include "core/arena.h"

namespace tarq {
namespace {

TEST(BlockCacheTest, GivenBackBlocksAreTakenAgainUpToTheBound) {
  TBlockCache cache(64 << 10, 2);
  std::vector<TBlockCache::TBlock> taken;
  std::set<char*> first;
  for (int i = 0; i < 3; ++i) {
    taken.push_back(cache.Take());
    std::memset(taken.back().get(), 0x5A, cache.BlockBytes());  // the whole block is usable
    first.insert(taken.back().get());
  }
  taken.clear();
  EXPECT_EQ(cache.Kept(), 2u);  // the third went back to the system

  TBlockCache::TBlock again = cache.Take();
  EXPECT_TRUE(first.count(again.get()) == 1);
  EXPECT_EQ(cache.Kept(), 1u);
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// An instance's arena gives its blocks back when released, and the next
// arena fills them instead of pages the system must hand out afresh.
TEST(BlockCacheTest, ANewArenaTakesTheBlocksAnEarlierOneReleased) {
  constexpr size_t kHalfBlock = 512 << 10;
  {
    TArena arena;
    std::memset(arena.Allocate(kHalfBlock), 1, kHalfBlock);
    arena.Release();
  }
  TArena later;
  const long before = MinorFaults();
  std::memset(later.Allocate(kHalfBlock), 2, kHalfBlock);
  // Fresh memory would fault once a page: 128 times.
  EXPECT_LT(MinorFaults() - before, 32);
  // A request beyond the standard block has a block of its own.
  void* large = later.Allocate(3u << 20);
  std::memset(large, 1, 3u << 20);
  later.Release();
}

}  // namespace
}  // namespace tarq
