// UCL block streams: a sequence of blocks, each a little-endian uint32 packed
// length followed by that many bytes of NRV2E data (8-bit decoder form). The
// compression stream packs what is written to it; the decompression stream
// gives back the joined blocks of the stream it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/streams.h"

namespace tarq {

// Writes blocks of at most blockSize input bytes to the target, which it does
// not own. A block whose packed form would exceed maxPacked is split, so a
// reader with a buffer of maxPacked bytes takes every block. Flush (or the
// destructor, which cannot report failures) writes the last block.
class TUclCompressionStream : public TStream {
 public:
  TUclCompressionStream(TStream& target, int level, size_t blockSize, size_t maxPacked);
  ~TUclCompressionStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // Only reports the number of bytes written so far.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void Flush();

 private:
  void PackBlock(const uint8_t* data, size_t size);
  void PackBlocks(const uint8_t* data, size_t blocks);

  TStream& target_;
  int level_;
  size_t blockSize_;
  size_t maxPacked_;
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> packed_;
  std::vector<uint8_t> scratch_;
  int64_t written_ = 0;
};

// The most bytes a compression stream with these block sizes writes for
// size bytes written to it, whatever they are.
int64_t UclPackedBound(int64_t size, size_t blockSize, size_t maxPacked);

// The bytes that the blocks of the source unpack to, from its position to
// its end, counted without unpacking them: the literals and matches of each
// block are added up, not copied, which takes a small part of the time
// unpacking would. A small stream that would unpack to far more than its
// reader may hold is so refused before any of it is unpacked. Counting ends
// once the sum passes limit (the result is then above it). Nothing when a
// block is not well-formed or unpacks to more than bufferSize: unpacking it
// tells what is wrong. The source is read to its end, or to the block that
// passed the limit.
std::optional<uint64_t> UclUnpackedSize(TStream& source, size_t bufferSize, uint64_t limit);

// Reads the blocks of the source (not owned) from its current position. A
// block longer than bufferSize, one that does not unpack or unpacks to more
// than bufferSize bytes, and a stream cut inside a block raise EFormatError.
// The data ends where the source ends; the source is read no further than the
// block that holds the last byte asked for.
class TUclDecompressionStream : public TStream {
 public:
  TUclDecompressionStream(TStream& source, size_t bufferSize);

  // A read of bufferSize bytes or more at a block's start unpacks straight
  // into the caller's buffer.
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // Reports the position; moving forward from the current one skips data.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  // Unpacks the source's next block into target, which has room for
  // bufferSize_ bytes; false at the source's end.
  bool Unpack(uint8_t* target, size_t& unpacked);
  bool NextBlock();

  TStream& source_;
  size_t bufferSize_;
  std::vector<uint8_t> packed_;
  std::vector<uint8_t> block_;
  size_t blockUsed_ = 0;
  size_t blockPos_ = 0;
  int64_t position_ = 0;
};

}  // namespace tarq
