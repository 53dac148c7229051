// The bodies of the commands whose names begin with "^": UCL block streams of
// at most 32 KiB of input per block, packed at level 5, kept in memory. The
// request is packed while it is written; the answer comes in packed and is
// unpacked while it is read.
#pragma once

#include <cstddef>

#include "core/uclstream.h"
#include "platform/streams.h"

namespace tarq {

constexpr size_t kCommandBlockSize = 0x8000;
constexpr int kCommandPackLevel = 5;

namespace detail {
// Lets the memory stream be built before the UCL stream that works on it.
struct TOwnedMemory {
  TMemoryStream OwnedMemory;
};
}  // namespace detail

// Packs what is written into a memory stream it owns. Blocks are also at most
// 32 KiB packed, so a reader with a 32 KiB buffer takes every one. Flush
// writes the last block before the memory is handed on.
class TMemUclCompressionStream : private detail::TOwnedMemory, public TUclCompressionStream {
 public:
  TMemUclCompressionStream();
  TMemoryStream& Memory() { return OwnedMemory; }
};

// Unpacks the packed bytes held in a memory stream it owns (32 KiB buffer),
// from the memory's position: fill the memory, rewind it, then read.
class TMemUclDeCompressionStream : private detail::TOwnedMemory, public TUclDecompressionStream {
 public:
  TMemUclDeCompressionStream();
  TMemoryStream& Memory() { return OwnedMemory; }
};

}  // namespace tarq
