// TBlockCache: large blocks of one size that the process takes and gives
// back again and again (an instance's arena while it loads, the XML pump's
// event blocks), kept after they are given back, up to a bound, so that the
// next taker gets memory that is already mapped and touched. Without it the
// heap hands blocks of this size back to the system when they are freed, and
// every load of a small document pays for fresh pages once more. A new
// block of a plain cache comes from the system with its pages already
// present; a new block of an aligned cache comes with none, and its user
// makes them present as it fills the block (PopulatePages), so that a small
// load is not charged for a whole block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tarq {

// Makes the pages of [from, from + bytes) present in one call instead of a
// fault a page. For memory the caller owns and has not put to use yet.
void PopulatePages(char* from, size_t bytes);

class TBlockCache {
 public:
  // Gives a block back to its cache when it goes.
  class TGiveBack {
   public:
    TGiveBack() = default;
    explicit TGiveBack(TBlockCache* cache) : cache_(cache) {}
    void operator()(char* block) const;

   private:
    TBlockCache* cache_ = nullptr;
  };
  using TBlock = std::unique_ptr<char[], TGiveBack>;

  // Blocks of blockBytes (aligned for any object); at most maxKept of them
  // stay after they are given back. With aligned, blockBytes is a power of
  // two, every block starts at a multiple of it, and Contains tells memory
  // in the cache's blocks from any other at the cost of one bit for each
  // such stretch of the address space (untouched pages cost nothing).
  TBlockCache(size_t blockBytes, size_t maxKept, bool aligned = false);
  ~TBlockCache();
  TBlockCache(const TBlockCache&) = delete;
  TBlockCache& operator=(const TBlockCache&) = delete;

  size_t BlockBytes() const { return blockBytes_; }
  // A kept block when there is one, else a new one.
  TBlock Take();
  // Blocks kept now.
  size_t Kept() const;
  // Whether address lies in a block of this cache that is mapped now,
  // taken or kept; always false for a cache that is not aligned. Safe from
  // any thread without a lock.
  bool Contains(const void* address) const;

 private:
  void GiveBack(char* block);
  char* Map();
  void Unmap(char* block);
  // One bit for each block-sized stretch of the address space.
  void Mark(const char* block, bool mapped);

  const size_t blockBytes_;
  const size_t maxKept_;
  // Aligned caches: log2 of blockBytes, and the bits of the stretches that
  // are blocks of this cache; null otherwise.
  unsigned shift_ = 0;
  std::atomic<uint64_t>* marks_ = nullptr;
  size_t markBytes_ = 0;
  mutable std::mutex mutex_;
  std::vector<char*> kept_;
};

}  // namespace tarq
