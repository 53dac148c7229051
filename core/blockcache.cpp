#include "core/blockcache.h"

#include <sys/mman.h>

#include <new>

namespace tarq {

namespace {

// Blocks are mapped whole with their pages present: one call into the
// system for a block instead of a fault for each of its pages, which costs
// most where faults are dear (virtual machines).
char* MapBlock(size_t bytes) {
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  return static_cast<char*>(block);
}

}  // namespace

void TBlockCache::TGiveBack::operator()(char* block) const {
  if (block == nullptr) return;
  if (cache_ != nullptr)
    cache_->GiveBack(block);
  else
    delete[] block;  // a block the cache did not make
}

TBlockCache::TBlockCache(size_t blockBytes, size_t maxKept) : blockBytes_(blockBytes), maxKept_(maxKept) {
  kept_.reserve(maxKept);
}

TBlockCache::~TBlockCache() {
  for (char* block : kept_) munmap(block, blockBytes_);
}

TBlockCache::TBlock TBlockCache::Take() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!kept_.empty()) {
      char* block = kept_.back();
      kept_.pop_back();
      return TBlock(block, TGiveBack(this));
    }
  }
  return TBlock(MapBlock(blockBytes_), TGiveBack(this));
}

size_t TBlockCache::Kept() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return kept_.size();
}

void TBlockCache::GiveBack(char* block) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_.size() < maxKept_) {
      kept_.push_back(block);
      return;
    }
  }
  munmap(block, blockBytes_);
}

}  // namespace tarq
