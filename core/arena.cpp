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

thread_local TArena* current = nullptr;

}  // namespace

void* TArena::Allocate(size_t bytes) {
  bytes = (bytes + kWord - 1) & ~(kWord - 1);
  if (bytes > left_) {
    const size_t size = std::max(bytes, kArenaBlockBytes);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    next_ = blocks_.back().get();
    left_ = size;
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
