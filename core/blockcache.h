// TBlockCache: large blocks of one size that the process takes and gives
// back again and again (an instance's arena while it loads, the XML pump's
// event blocks), kept after they are given back, up to a bound, so that the
// next taker gets memory that is already mapped and touched. Without it the
// heap hands blocks of this size back to the system when they are freed, and
// every load of a small document pays for fresh pages once more. A new
// block comes from the system with its pages already present.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace tarq {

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
  // stay after they are given back.
  TBlockCache(size_t blockBytes, size_t maxKept);
  ~TBlockCache();
  TBlockCache(const TBlockCache&) = delete;
  TBlockCache& operator=(const TBlockCache&) = delete;

  size_t BlockBytes() const { return blockBytes_; }
  // A kept block when there is one, else a new one.
  TBlock Take();
  // Blocks kept now.
  size_t Kept() const;

 private:
  void GiveBack(char* block);

  const size_t blockBytes_;
  const size_t maxKept_;
  mutable std::mutex mutex_;
  std::vector<char*> kept_;
};

}  // namespace tarq
