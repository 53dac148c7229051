#include "core/arena.h"

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tarq {

namespace {

constexpr size_t kArenaBlockBytes = 1 << 20;
// A block's pages are made present this much at a time as it fills: one call
// for many pages, and no more pages than the load needs.
constexpr size_t kPopulateStep = 64 << 10;
constexpr size_t kWord = sizeof(uint64_t);

// Enough for the arenas of a few documents of some megabytes; a larger load
// takes fresh blocks beyond these and gives them back to the system.
constexpr size_t kKeptArenaBlocks = 24;

thread_local TArena* current = nullptr;

// Made on first use and never destroyed: instances that static destructors
// free may still give blocks back, and objects deleted then still ask where
// they were made. Its blocks are aligned, so that the address of an object
// tells whether it is in one.
// Kept on purpose for the life of the process, so the leak checker is told:
// in the runtime library, unloaded at the end of the program before the
// check, no pointer to it is left to find.
TBlockCache& ArenaBlocks() {
  static TBlockCache* blocks = [] {
    auto* made = new TBlockCache(kArenaBlockBytes, kKeptArenaBlocks, true);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(made);
#endif
    return made;
  }();
  return *blocks;
}

}  // namespace

void* TArena::Allocate(size_t bytes) {
  bytes = (bytes + kWord - 1) & ~(kWord - 1);
  if (bytes > left_) {
    if (bytes <= kArenaBlockBytes) {
      blocks_.push_back(ArenaBlocks().Take());
      left_ = kArenaBlockBytes;
      populated_ = blocks_.back().get();
    } else {
      blocks_.emplace_back(new char[bytes]);
      left_ = bytes;
      populated_ = blocks_.back().get() + bytes;  // the heap's own memory
    }
    next_ = blocks_.back().get();
  }
  void* room = next_;
  next_ += bytes;
  left_ -= bytes;
  if (next_ > populated_) {
    // Up to a step beyond what is taken, within the block. A block an
    // earlier load gave back has its pages: the call finds them present.
    const size_t step = std::min(static_cast<size_t>(next_ - populated_) + kPopulateStep,
                                 static_cast<size_t>(next_ - populated_) + left_);
    PopulatePages(populated_, step);
    populated_ += step;
  }
  return room;
}

void TArena::Release() {
  // The last block first: the cache hands out the block it got last, so the
  // next arena starts on the first block, whose pages are all present, and
  // comes to the partly filled one last, as this one did.
  while (!blocks_.empty()) blocks_.pop_back();
  next_ = nullptr;
  left_ = 0;
  populated_ = nullptr;
}

TArena* TArena::Current() { return current; }

TArena::TScope::TScope(TArena& arena) : previous_(current) { current = &arena; }

TArena::TScope::TScope(TArena* arena) : previous_(current) {
  if (arena != nullptr) current = arena;
}

TArena::TScope::~TScope() { current = previous_; }

// An object goes to a standard block of the arena or to the heap, so that
// where its address lies tells which; no object of these classes is near
// the size of a block.
void* TArenaAllocated::operator new(size_t bytes) {
  if (current != nullptr && bytes <= kArenaBlockBytes) return current->Allocate(bytes);
  return ::operator new(bytes);
}

void TArenaAllocated::operator delete(void* object) noexcept {
  if (object != nullptr && !ArenaBlocks().Contains(object)) ::operator delete(object);
}

}  // namespace tarq
