#include "core/blockcache.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "core/arena.h"
#include "core/dimensions.h"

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

// A block fresh from the system gets its pages as the arena fills it, a
// step ahead, not all at once: a small load pays for what it uses.
TEST(BlockCacheTest, AFreshArenaBlockGetsItsPagesAsItFills) {
  // Every block the process keeps is taken first, so the next is fresh.
  std::vector<std::unique_ptr<TArena>> holders;
  for (int i = 0; i < 32; ++i) {
    holders.push_back(std::make_unique<TArena>());
    holders.back()->Allocate(8);
  }
  TArena fresh;
  constexpr size_t kUsed = 100 << 10;
  const long before = MinorFaults();
  std::memset(fresh.Allocate(kUsed), 3, kUsed);
  const long faults = MinorFaults() - before;
  EXPECT_GE(faults, static_cast<long>(kUsed / 4096)) << "the block was not fresh";
  EXPECT_LT(faults, 64) << "a whole block is 256 pages";
  // The rest of the block is there as it is asked for.
  constexpr size_t kRest = (1 << 20) - kUsed;
  std::memset(fresh.Allocate(kRest), 4, kRest);
  fresh.Release();
}

// An aligned cache's blocks start at multiples of their size, and it tells
// their memory, taken or kept, from any other; a block it gave back to the
// system is not its own any more.
TEST(BlockCacheTest, AnAlignedCacheKnowsItsBlocks) {
  constexpr size_t kBytes = 64 << 10;
  TBlockCache cache(kBytes, 1, true);
  TBlockCache::TBlock first = cache.Take();
  TBlockCache::TBlock second = cache.Take();
  for (const TBlockCache::TBlock* block : {&first, &second}) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block->get()) % kBytes, 0u);
    EXPECT_TRUE(cache.Contains(block->get()));
    EXPECT_TRUE(cache.Contains(block->get() + kBytes - 1));
  }
  const auto heap = std::make_unique<char[]>(kBytes);
  EXPECT_FALSE(cache.Contains(heap.get()));
  EXPECT_FALSE(cache.Contains(nullptr));
  char* const kept = first.get();
  char* const returned = second.get();
  first.reset();   // kept
  second.reset();  // beyond the bound: back to the system
  EXPECT_TRUE(cache.Contains(kept));
  EXPECT_FALSE(cache.Contains(returned));
  // A cache that is not aligned claims nothing.
  TBlockCache plain(kBytes, 1);
  TBlockCache::TBlock block = plain.Take();
  EXPECT_FALSE(plain.Contains(block.get()));
}

// Objects made in an arena lie one after the other with nothing between
// them, and objects of the same class made on the heap are freed as heap
// objects whichever thread made the arena current.
TEST(BlockCacheTest, ArenaObjectsTakeTheirSizeOnlyAndHeapOnesAreFreed) {
  TArena arena;
  std::vector<std::unique_ptr<THashNode>> made;
  TDimensions dimensions;
  {
    TArena::TScope scope(arena);
    for (int i = 0; i < 3; ++i) made.push_back(dimensions.CreateNode());
  }
  const size_t step = (sizeof(TDimension) + 7) / 8 * 8;
  EXPECT_EQ(reinterpret_cast<char*>(made[1].get()) - reinterpret_cast<char*>(made[0].get()),
            static_cast<ptrdiff_t>(step));
  EXPECT_EQ(reinterpret_cast<char*>(made[2].get()) - reinterpret_cast<char*>(made[1].get()),
            static_cast<ptrdiff_t>(step));
  // Made outside any scope: on the heap, and deleted there (a leak or a bad
  // free would show under the sanitizer build).
  std::unique_ptr<THashNode> onHeap = dimensions.CreateNode();
  onHeap->SetName("d:A");
  onHeap.reset();
  made.clear();
  arena.Release();
}

}  // namespace
}  // namespace tarq
