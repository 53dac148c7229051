// TArena: memory for the many small objects a base load of an instance
// makes, handed out in order from large blocks and given back all at once
// when the instance is cleared, instead of one heap call per object.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/blockcache.h"

namespace tarq {

class TArena {
 public:
  TArena() = default;
  TArena(const TArena&) = delete;
  TArena& operator=(const TArena&) = delete;

  // bytes, aligned for any object of 8-byte alignment.
  void* Allocate(size_t bytes);
  // Gives every block back. The owner makes sure that no object made here
  // is alive any more.
  void Release();

  // The arena that objects of the arena classes (below) made on this thread
  // go to; null while no TScope is open.
  static TArena* Current();

  // Makes arena the current one of this thread for its life.
  class TScope {
   public:
    explicit TScope(TArena& arena);
    // Null leaves the current arena as it is.
    explicit TScope(TArena* arena);
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

   private:
    TArena* previous_;
  };

 private:
  // Blocks of the standard size go back to a cache the whole process
  // shares, so the next instance loads into memory already touched.
  std::vector<TBlockCache::TBlock> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
  // The end of the part of the block being filled whose pages are present.
  char* populated_ = nullptr;
};

// A base for classes whose objects go to the current arena when there is
// one and to the heap otherwise. The address of an object tells which (the
// arenas' standard blocks are aligned and known), so an object costs no
// more than its size; deleting an object in an arena runs its destructor
// and frees nothing, as its memory goes with the arena. The classes must
// not need more than 8-byte alignment.
class TArenaAllocated {
 public:
  static void* operator new(size_t bytes);
  static void operator delete(void* object) noexcept;
};

}  // namespace tarq
