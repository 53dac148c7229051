/*
 * Constructs both in-memory UCL streams from the shared command block size and pack level, each on
 * its own memory.
 */
#include "runtime/memuclstreams.h"

namespace tarq {

TMemUclCompressionStream::TMemUclCompressionStream()
    : TUclCompressionStream(OwnedMemory, kCommandPackLevel, kCommandBlockSize, kCommandBlockSize) {}

TMemUclDeCompressionStream::TMemUclDeCompressionStream()
    : TUclDecompressionStream(OwnedMemory, kCommandBlockSize) {}

}  // namespace tarq
