#include "core/arena.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace tarq {

namespace {

constexpr size_t kArenaBlockBytes = 1 << 20;
constexpr size_t kWord = sizeof(uint64_t);

// Enough for the arenas of a few documents of some megabytes; a larger load
// takes fresh blocks beyond these and gives them back to the system.
constexpr size_t kKeptArenaBlocks = 24;

thread_local TArena* current = nullptr;

// Made on first use and never destroyed: instances that static destructors
// free may still give blocks back, and objects deleted then still ask where
// they were made. Its blocks are aligned, so that the address of an object
// tells whether it is in one.
TBlockCache& ArenaBlocks() {
  static TBlockCache* blocks = new TBlockCache(kArenaBlockBytes, kKeptArenaBlocks, true);
  return *blocks;
}

}  // namespace

void* TArena::Allocate(size_t bytes) {
  bytes = (bytes + kWord - 1) & ~(kWord - 1);
  if (bytes > left_) {
    if (bytes <= kArenaBlockBytes) {
      blocks_.push_back(ArenaBlocks().Take());
      left_ = kArenaBlockBytes;
    } else {
      blocks_.emplace_back(new char[bytes]);
      left_ = bytes;
    }
    next_ = blocks_.back().get();
  }
  void* room = next_;
  next_ += bytes;
  left_ -= bytes;
  return room;
}

void TArena::Release() {
  blocks_.clear();
  next_ = nullptr;
  left_ = 0;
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
