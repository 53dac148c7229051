#include "core/arena.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace tarq {

namespace {

constexpr size_t kArenaBlockBytes = 1 << 20;
constexpr size_t kWord = sizeof(uint64_t);

// The word in front of an object: where it was made.
constexpr uint64_t kOnHeap = 0;
constexpr uint64_t kInArena = 0xA2E7A;

// Enough for the arenas of a few documents of some megabytes; a larger load
// takes fresh blocks beyond these and gives them back to the system.
constexpr size_t kKeptArenaBlocks = 24;

thread_local TArena* current = nullptr;

// Made on first use and never destroyed: instances that static destructors
// free may still give blocks back.
TBlockCache& ArenaBlocks() {
  static TBlockCache* blocks = new TBlockCache(kArenaBlockBytes, kKeptArenaBlocks);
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

void* TArenaAllocated::operator new(size_t bytes) {
  uint64_t* word;
  if (current != nullptr) {
    word = static_cast<uint64_t*>(current->Allocate(bytes + kWord));
    *word = kInArena;
  } else {
    word = static_cast<uint64_t*>(::operator new(bytes + kWord));
    *word = kOnHeap;
  }
  return word + 1;
}

void TArenaAllocated::operator delete(void* object) noexcept {
  if (object == nullptr) return;
  uint64_t* word = static_cast<uint64_t*>(object) - 1;
  if (*word == kOnHeap) ::operator delete(word);
}

}  // namespace tarq
