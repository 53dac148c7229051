#include "core/uclstream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/endian.h"
#include "platform/exceptions.h"

namespace tarq {
namespace {

std::string Noise(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(generator());
  return data;
}

std::string PackBlocks(const std::string& data, size_t blockSize, size_t maxPacked) {
  TMemoryStream packed;
  {
    TUclCompressionStream stream(packed, 10, blockSize, maxPacked);
    // Odd write sizes cross block boundaries.
    for (size_t pos = 0; pos < data.size(); pos += 777) {
      stream.WriteBuffer(data.data() + pos, static_cast<int64_t>(std::min<size_t>(777, data.size() - pos)));
    }
  }
  return std::string(static_cast<const char*>(packed.Memory()), static_cast<size_t>(packed.Size()));
}

std::string Unpack(const std::string& packed, size_t bufferSize) {
  TMemoryStream source;
  source.WriteBuffer(packed.data(), static_cast<int64_t>(packed.size()));
  source.SetPosition(0);
  TUclDecompressionStream stream(source, bufferSize);
  std::string data;
  char buffer[1000];
  for (int64_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) data.append(buffer, static_cast<size_t>(n));
  return data;
}

std::vector<uint32_t> BlockLengths(const std::string& packed) {
  std::vector<uint32_t> lengths;
  for (size_t pos = 0; pos + 4 <= packed.size(); pos += 4 + lengths.back()) {
    lengths.push_back(GetLE32(packed.data() + pos));
  }
  return lengths;
}

TEST(UclStreamTest, RoundTripOverManyBlocks) {
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += "fact " + std::to_string(i % 97) + ";";
  const std::string packed = PackBlocks(text, 131072, 131072);
  EXPECT_LT(packed.size(), text.size() / 4);
  EXPECT_EQ(BlockLengths(packed).size(), 3u);
  EXPECT_EQ(Unpack(packed, 131072), text);
  EXPECT_EQ(Unpack(PackBlocks("", 131072, 131072), 131072), "");
}

// A read of the reader's buffer size or more unpacks straight into the
// caller's memory; mixed with small reads, the bytes are the same.
TEST(UclStreamTest, LargeReadsGiveTheBytesOfSmallReads) {
  const std::string data = Noise(200000, 5) + std::string(300000, 'z');
  const std::string packed = PackBlocks(data, 32768, 65536);
  TMemoryStream source;
  source.WriteBuffer(packed.data(), static_cast<int64_t>(packed.size()));
  source.SetPosition(0);
  TUclDecompressionStream stream(source, 65536);
  std::string got;
  std::vector<char> buffer(150000);
  const int64_t sizes[] = {100, 65536, 7, 150000, 65536, 1};
  for (size_t i = 0;; ++i) {
    const int64_t n = stream.Read(buffer.data(), sizes[i % std::size(sizes)]);
    if (n <= 0) break;
    got.append(buffer.data(), static_cast<size_t>(n));
  }
  EXPECT_EQ(got, data);
}

// Noise packs larger than it is, so full blocks are split until every packed
// block fits the reader's buffer.
TEST(UclStreamTest, IncompressibleBlocksAreSplitToFitTheReader) {
  const std::string noise = Noise(200000, 1);
  const std::string packed = PackBlocks(noise, 131072, 131072);
  for (uint32_t length : BlockLengths(packed)) EXPECT_LE(length, 131072u);
  EXPECT_EQ(Unpack(packed, 131072), noise);
}

// One write of many blocks is packed on several threads; the stream must be
// byte for byte what small writes give, with a pending head and tail and
// incompressible blocks split among the compressible ones.
// What a stream of noise packs to, split blocks and all, stays within the
// bound given for it, whatever its size.
TEST(UclStreamTest, PackedNoiseStaysWithinItsBound) {
  struct TCase {
    size_t Size, BlockSize, MaxPacked;
  };
  const TCase cases[] = {{0, 0x8000, 0x8000},      {1, 0x8000, 0x8000},
                         {0x8000, 0x8000, 0x8000}, {0x8000 * 5 + 3, 0x8000, 0x8000},
                         {100000, 0x8000, 0x4000}, {100000, 0x10000, 0x40000}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Size);
    const std::string packed = PackBlocks(Noise(c.Size, 11), c.BlockSize, c.MaxPacked);
    EXPECT_LE(static_cast<int64_t>(packed.size()),
              UclPackedBound(static_cast<int64_t>(c.Size), c.BlockSize, c.MaxPacked));
    EXPECT_GE(static_cast<int64_t>(packed.size()), static_cast<int64_t>(c.Size));
  }
}

TEST(UclStreamTest, OneLargeWriteGivesTheBytesOfSmallWrites) {
  std::string data;
  for (int i = 0; data.size() < 40 * 4096; ++i) {
    data += i % 9 == 0
                ? Noise(3000, static_cast<unsigned>(i))
                : "<fact id=\"" + std::to_string(i) + "\">" + std::to_string(i * 7) + "</fact>";
  }
  const std::string small = PackBlocks(data, 4096, 2048);
  for (size_t head : {size_t(0), size_t(1000)}) {
    TMemoryStream packed;
    {
      TUclCompressionStream stream(packed, 10, 4096, 2048);
      stream.WriteBuffer(data.data(), static_cast<int64_t>(head));
      stream.WriteBuffer(data.data() + head, static_cast<int64_t>(data.size() - head));
    }
    const std::string large(static_cast<const char*>(packed.Memory()),
                            static_cast<size_t>(packed.Size()));
    EXPECT_EQ(large, small) << "head " << head;
  }
  EXPECT_EQ(Unpack(small, 4096), data);
  for (uint32_t length : BlockLengths(small)) EXPECT_LE(length, 2048u);
}

TEST(UclStreamTest, DamagedStreamsRaise) {
  const std::string packed = PackBlocks(Noise(1000, 2) + std::string(5000, 'a'), 131072, 131072);
  std::string flipped = packed;
  for (size_t i = 10; i < flipped.size(); i += 7) flipped[i] = static_cast<char>(~flipped[i]);
  std::string tooLong = packed;
  PutLE32(tooLong.data(), 131073);
  const std::string cases[] = {flipped, tooLong, packed.substr(0, packed.size() - 1),
                               packed.substr(0, 2), std::string(4, '\0')};
  for (const std::string& damaged : cases) {
    EXPECT_THROW(Unpack(damaged, 131072), EFormatError) << damaged.size();
  }
  // The block fits in its packed form but unpacks to more than the buffer.
  EXPECT_THROW(Unpack(PackBlocks(std::string(5000, 'z'), 5000, 5000), 4096), EFormatError);
}

TEST(UclStreamTest, ReadsNoFurtherThanTheBlockItNeeds) {
  const std::string first = PackBlocks(std::string(100, 'a'), 131072, 131072);
  TMemoryStream source;
  source.WriteBuffer(first.data(), static_cast<int64_t>(first.size()));
  source.WriteBuffer("trailer", 7);
  source.SetPosition(0);
  TUclDecompressionStream stream(source, 131072);
  char buffer[100];
  stream.ReadBuffer(buffer, 100);
  EXPECT_EQ(source.Position(), static_cast<int64_t>(first.size()));
  EXPECT_EQ(stream.Seek(0, soCurrent), 100);
}

std::optional<uint64_t> CountedSize(const std::string& packed, size_t bufferSize, uint64_t limit,
                                    int64_t* readTo = nullptr) {
  TMemoryStream source;
  source.WriteBuffer(packed.data(), static_cast<int64_t>(packed.size()));
  source.SetPosition(0);
  const std::optional<uint64_t> size = UclUnpackedSize(source, bufferSize, limit);
  if (readTo != nullptr) *readTo = source.Position();
  return size;
}

// Counting a stream's unpacked size without unpacking it gives what
// unpacking gives, for every kind of content, at every level of the packer
// the system uses and for blocks of every size it writes.
TEST(UclStreamTest, TheCountedSizeIsTheUnpackedSize) {
  std::string text, mixed;
  for (int i = 0; text.size() < 200000; ++i)
    text += "<fact id=\"" + std::to_string(i % 397) + "\">1 234,5</fact>";
  for (int i = 0; mixed.size() < 300000; ++i)
    mixed +=
        i % 3 == 0 ? Noise(1 + i % 700, i) : std::string(1 + i * 37 % 5000, static_cast<char>(i));
  const std::string contents[] = {
      "",
      "a",
      std::string(70000, '\0'),
      Noise(100000, 3),
      text,
      mixed,
      std::string(40000, 'z') + Noise(3000, 4) + std::string(90000, 'z')};
  for (const std::string& content : contents) {
    for (size_t block : {size_t{0x8000}, size_t{4096}, size_t{777}}) {
      SCOPED_TRACE(std::to_string(content.size()) + " in blocks of " + std::to_string(block));
      const std::string packed = PackBlocks(content, block, block);
      ASSERT_EQ(Unpack(packed, 2 * block), content);
      EXPECT_EQ(CountedSize(packed, 2 * block, UINT64_MAX), content.size());
    }
  }
}

// A stream of zero blocks that would unpack to 256 times its limit is
// counted only up to the block that passes the limit; damaged streams are
// left to unpacking, which says what is wrong.
TEST(UclStreamTest, CountingStopsAtTheBlockThatPassesTheLimit) {
  const std::string zeros = PackBlocks(std::string(0x8000, '\0'), 0x8000, 0x8000);
  std::string bomb;
  for (int i = 0; i < 2560; ++i) bomb += zeros;
  int64_t readTo = 0;
  EXPECT_EQ(CountedSize(bomb, 0x10000, 10 * 0x8000, &readTo), uint64_t{11} * 0x8000);
  EXPECT_EQ(readTo, static_cast<int64_t>(11 * zeros.size()));
  EXPECT_EQ(CountedSize(bomb, 0x10000, UINT64_MAX), uint64_t{2560} * 0x8000);

  const std::string packed = PackBlocks(Noise(1000, 2) + std::string(5000, 'a'), 131072, 131072);
  std::string tooLong = packed;
  PutLE32(tooLong.data(), 131073);
  for (const std::string& damaged :
       {tooLong, packed.substr(0, packed.size() - 1), packed.substr(0, 2), std::string(4, '\0'),
        std::string("\x03\0\0\0\xFF\xFF\xFF", 7)})
    EXPECT_EQ(CountedSize(damaged, 131072, UINT64_MAX), std::nullopt) << damaged.size();
  // A block that unpacks to more than the reader's buffer.
  EXPECT_EQ(CountedSize(PackBlocks(std::string(5000, 'z'), 5000, 5000), 4096, UINT64_MAX),
            std::nullopt);
}

}  // namespace
}  // namespace tarq
