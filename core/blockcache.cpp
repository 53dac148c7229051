#include "core/blockcache.h"

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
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

// A block at a multiple of its size: twice the size is reserved and what
// lies before and after the aligned block is given back at once.
char* MapAlignedBlock(size_t bytes) {
  void* reserved = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserved == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(reserved);
  const uintptr_t aligned = (start + bytes - 1) & ~(uintptr_t{bytes} - 1);
  if (aligned > start) munmap(reserved, aligned - start);
  if (const uintptr_t end = start + 2 * bytes; end > aligned + bytes)
    munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  return reinterpret_cast<char*>(aligned);
}

// User addresses of this machine end below 2^47.
constexpr unsigned kAddressBits = 47;

}  // namespace

void PopulatePages(char* from, size_t bytes) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<uintptr_t>(from) & ~(uintptr_t{page} - 1);
  const size_t length = reinterpret_cast<uintptr_t>(from) + bytes - start;
#ifdef MADV_POPULATE_WRITE
  if (madvise(reinterpret_cast<void*>(start), length, MADV_POPULATE_WRITE) == 0) return;
#endif
  // Older systems: the pages are made present by touching each; they are
  // not in use yet, so what is written does not matter.
  for (size_t at = 0; at < length; at += page) reinterpret_cast<volatile char*>(start)[at] = 0;
}

void TBlockCache::TGiveBack::operator()(char* block) const {
  if (block == nullptr) return;
  if (cache_ != nullptr)
    cache_->GiveBack(block);
  else
    delete[] block;  // a block the cache did not make
}

TBlockCache::TBlockCache(size_t blockBytes, size_t maxKept, bool aligned)
    : blockBytes_(blockBytes), maxKept_(maxKept) {
  kept_.reserve(maxKept);
  if (!aligned) return;
  if (!std::has_single_bit(blockBytes) || blockBytes < 4096) throw std::bad_alloc();
  shift_ = static_cast<unsigned>(std::countr_zero(blockBytes));
  // Reserved, not taken: only the pages whose bits are ever set are touched.
  markBytes_ = ((size_t{1} << (kAddressBits - shift_)) + 63) / 64 * sizeof(uint64_t);
  void* marks = mmap(nullptr, markBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (marks == MAP_FAILED) throw std::bad_alloc();
  marks_ = static_cast<std::atomic<uint64_t>*>(marks);
}

TBlockCache::~TBlockCache() {
  for (char* block : kept_) Unmap(block);
  if (marks_ != nullptr) munmap(marks_, markBytes_);
}

char* TBlockCache::Map() {
  if (marks_ == nullptr) return MapBlock(blockBytes_);
  char* block = MapAlignedBlock(blockBytes_);
  if ((reinterpret_cast<uintptr_t>(block) >> kAddressBits) != 0) {
    munmap(block, blockBytes_);
    throw std::bad_alloc();
  }
  Mark(block, true);
  return block;
}

void TBlockCache::Unmap(char* block) {
  // Unmarked first: once the pages are gone the stretch may become anything.
  if (marks_ != nullptr) Mark(block, false);
  munmap(block, blockBytes_);
}

void TBlockCache::Mark(const char* block, bool mapped) {
  const uintptr_t stretch = reinterpret_cast<uintptr_t>(block) >> shift_;
  const uint64_t bit = uint64_t{1} << (stretch % 64);
  if (mapped) {
    marks_[stretch / 64].fetch_or(bit, std::memory_order_release);
  } else {
    marks_[stretch / 64].fetch_and(~bit, std::memory_order_release);
  }
}

bool TBlockCache::Contains(const void* address) const {
  if (marks_ == nullptr) return false;
  const uintptr_t stretch = reinterpret_cast<uintptr_t>(address) >> shift_;
  if ((stretch >> (kAddressBits - shift_)) != 0) return false;
  return (marks_[stretch / 64].load(std::memory_order_acquire) >> (stretch % 64) & 1) != 0;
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
  return TBlock(Map(), TGiveBack(this));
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
  Unmap(block);
}

}  // namespace tarq
