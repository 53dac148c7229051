/*
 * Tests TtarqWriter and TtarqReader, which put tagged items on a stream and read them back: a tag
 * byte, then a payload whose lengths are 4-byte little-endian counts. The global operator new is
 * replaced so that one test can measure the largest single allocation made while reading. The
 * tests pin the exact byte image of each item, the round trip, how peer error items and wrong tags
 * raise, and how streams and lists behave at the end. They also check that declared lengths beyond
 * the real data raise EFormatError, including from a pipe or decompressed input whose size is
 * unknown.
 */
#include "core/tarqrecords.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/uclstream.h"
#include "platform/endian.h"
#include "platform/streams.h"
#include "platform/stringlist.h"

namespace {

// The largest single allocation of this thread while watched: a reader must
// spend memory on the bytes that arrive, never on the lengths it is told.
thread_local bool gWatching = false;
// Only meaningful while gWatching is set on this thread, and reset to 0 before each measurement.
thread_local size_t gLargest = 0;

}  // namespace

// The replacement pairs malloc with free; GCC sees only the new/free pair
// once both are inlined into a caller.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  // A zero-byte request asks malloc for one byte, because malloc(0) may return null, and operator
  // new must return a usable non-null pointer.
  if (gWatching && size > gLargest) gLargest = size;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
// The rest of the family goes to the same pair, so that no block is made by
// one allocator and freed by another (the nothrow form feeds std::stable_sort).
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  // The nothrow form reuses the throwing one, so it is measured too, and turns bad_alloc into
  // nullptr.
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}
// Array forms go through the scalar operator new, so array allocations are measured as well.
void* operator new[](size_t size) { return ::operator new(size); }
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace tarq {
namespace {

using ByteVector = std::vector<uint8_t>;

// Copies the whole buffer from its start, whatever the stream's position is.
ByteVector BytesOf(TMemoryStream& stream) {
  auto* p = static_cast<const uint8_t*>(stream.Memory());
  return ByteVector(p, p + stream.Size());
}

// Clears, writes and rewinds, so a reader built on the returned stream starts at the first byte.
TMemoryStream& LoadBytes(TMemoryStream& stream, const ByteVector& bytes) {
  stream.Clear();
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  return stream;
}

template <class F>
ByteVector Written(F write) {
  TMemoryStream stream;
  TtarqWriter writer(stream);
  write(writer);
  return BytesOf(stream);
}

// Each image is a tag byte and its payload. For example, "a" gives tag 0x01, length 1 as 1,0,0,0,
// then 0x61. -2 gives 0xFE,0xFF,0xFF,0xFF, and 1.5 gives its 8-byte little-endian double. A list
// is tag 0x05, then 0x01 and a length-prefixed text per entry, then 0x00, so null and empty lists
// are both 0x05,0x00. A stream is its full content after a 4-byte length.
TEST(TarqRecords, ItemsHaveTheirExactByteImages) {
  TStringList none, one, two;
  one.Add("a");
  two.Add("x");
  two.Add("");
  TMemoryStream embedded;
  embedded.WriteBuffer("xyz", 3);  // its position must not matter

  struct Case {
    const char* what;
    ByteVector bytes;
    ByteVector expected;
  };
  const Case cases[] = {
      {"end", Written([](TtarqWriter& w) { w.WriteEnd(); }), {0x00}},
      {"string", Written([](TtarqWriter& w) { w.WriteString("a"); }), {0x01, 1, 0, 0, 0, 0x61}},
      {"empty string", Written([](TtarqWriter& w) { w.WriteString(""); }), {0x01, 0, 0, 0, 0}},
      // Two bytes per Cyrillic letter: the length counts UTF-8 bytes.
      {"cyrillic", Written([](TtarqWriter& w) { w.WriteString("Да"); }),
       {0x01, 4, 0, 0, 0, 0xD0, 0x94, 0xD0, 0xB0}},
      {"integer", Written([](TtarqWriter& w) { w.WriteInteger(-2); }), {0x02, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"date", Written([](TtarqWriter& w) { w.WriteDate(1.5); }),
       {0x03, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
      {"true", Written([](TtarqWriter& w) { w.WriteBoolean(true); }), {0x04, 0x01}},
      {"false", Written([](TtarqWriter& w) { w.WriteBoolean(false); }), {0x04, 0x00}},
      {"empty list", Written([&](TtarqWriter& w) { w.WriteStrings(&none); }), {0x05, 0x00}},
      {"null list", Written([](TtarqWriter& w) { w.WriteStrings(nullptr); }), {0x05, 0x00}},
      {"list of a", Written([&](TtarqWriter& w) { w.WriteStrings(&one); }),
       {0x05, 0x01, 0x01, 0x00, 0x00, 0x00, 0x61, 0x00}},
      {"list of two", Written([&](TtarqWriter& w) { w.WriteStrings(&two); }),
       {0x05, 0x01, 1, 0, 0, 0, 0x78, 0x01, 0, 0, 0, 0, 0x00}},
      {"stream", Written([&](TtarqWriter& w) { w.WriteStream(embedded); }),
       {0x06, 3, 0, 0, 0, 0x78, 0x79, 0x7A}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.what;
}

TEST(TarqRecords, EveryItemReadsBack) {
  TMemoryStream stream;
  TStringList lines;
  lines.Add("первая");
  lines.Add("");
  TMemoryStream embedded;
  embedded.WriteBuffer("data", 4);
  {
    TtarqWriter w(stream);
    w.WriteString("Контекст");
    w.WriteInteger(INT32_MIN);
    w.WriteDate(45000.25);
    w.WriteBoolean(true);
    w.WriteStrings(&lines);
    w.WriteStream(embedded);
    w.WriteEnd();
  }
  stream.SetPosition(0);
  TtarqReader r(stream);
  EXPECT_EQ(r.ReadString(), "Контекст");
  EXPECT_EQ(r.ReadInteger(), INT32_MIN);
  EXPECT_EQ(r.ReadDate(), 45000.25);
  EXPECT_TRUE(r.ReadBoolean());
  TStringList back;
  back.Add("kept");
  // ReadStrings appends to what is already in the list, which is why "kept" stays at index 0 and
  // the count is 3.
  r.ReadStrings(back);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back[1], "первая");
  EXPECT_EQ(back[2], "");
  TMemoryStream target;
  r.ReadStream(target);
  EXPECT_EQ(BytesOf(target), (ByteVector{'d', 'a', 't', 'a'}));
  r.ReadEnd();
  r.ReadEnd();  // past the end every tag reads as End
}

TEST(TarqRecords, AnyNonZeroBooleanByteIsTrueAndBadUtf8BecomesQuestionMarks) {
  TMemoryStream stream;
  // 0x7F is taken as true. The text item's length of 3 covers 'a', 0xFF and 'b', and the invalid
  // 0xFF byte becomes '?'.
  TtarqReader r(LoadBytes(stream, {0x04, 0x7F, 0x01, 3, 0, 0, 0, 'a', 0xFF, 'b'}));
  EXPECT_TRUE(r.ReadBoolean());
  EXPECT_EQ(r.ReadString(), "a?b");
}

TEST(TarqRecords, PeerErrorsBecomeOneExceptionWithJoinedTexts) {
  TMemoryStream stream;
  // Two error items come before the integer. The read gathers both and throws one EPeerError, with
  // each text preceded by "\r\n".
  LoadBytes(stream, {0x08, 2, 0, 0, 0, 'e', '1', 0x08, 2, 0, 0, 0, 'e', '2', 0x02, 1, 0, 0, 0});
  TtarqReader r(stream);
  try {
    r.ReadInteger();
    FAIL() << "no exception";
  } catch (const EPeerError& e) {
    EXPECT_EQ(e.Message(), "\r\ne1\r\ne2");
  }
  // A peeked error tag is reported the same way.
  LoadBytes(stream, {0x08, 1, 0, 0, 0, 'x'});
  TtarqReader peeked(stream);
  // Peeking shows the error tag without throwing; the next read of any item raises.
  EXPECT_EQ(peeked.PeekTag(), tagError);
  try {
    peeked.ReadStrings(*std::make_unique<TStringList>());
    FAIL() << "no exception";
  } catch (const EPeerError& e) {
    EXPECT_EQ(e.Message(), "\r\nx");
  }
  LoadBytes(stream, {0x08, 1, 0, 0, 0, 'z'});
  TtarqReader plain(stream);
  // ReadError returns just the text, without the "\r\n" prefix.
  EXPECT_EQ(plain.ReadError(), "z");
}

TEST(TarqRecords, WrongTagsRaiseTheReadersOwnTexts) {
  const std::pair<void (*)(TtarqReader&), const char*> reads[] = {
      {[](TtarqReader& r) { r.ReadEnd(); }, "tarqReader:End espected"},
      {[](TtarqReader& r) { r.ReadInteger(); }, "tarqReader:Integer espected"},
      {[](TtarqReader& r) { r.ReadDate(); }, "tarqReader:Date espected"},
      {[](TtarqReader& r) { r.ReadBoolean(); }, "tarqReader:Boolean espected"},
      {[](TtarqReader& r) { r.ReadStrings(*std::make_unique<TStringList>()); }, "tarqReader:Strings espected"},
      {[](TtarqReader& r) {
         TMemoryStream s;
         r.ReadStream(s);
       },
       "tarqReader:Stream espected"},
      {[](TtarqReader& r) { r.ReadError(); }, "Error espected"},
  };
  for (const auto& [read, message] : reads) {
    TMemoryStream stream;
    // Every read here meets a String item, so ReadString is checked separately below against an
    // Integer item.
    TtarqReader r(LoadBytes(stream, {0x01, 1, 0, 0, 0, 's'}));  // a String item
    try {
      read(r);
      ADD_FAILURE() << "no exception for " << message;
    } catch (const EPeerError&) {
      ADD_FAILURE() << "peer error for " << message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  TMemoryStream stream;
  TtarqReader r(LoadBytes(stream, {0x02, 1, 0, 0, 0}));
  try {
    r.ReadString();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "tarqReader:String espected");
  }
}

TEST(TarqRecords, PeekingAndListsAtTheEnd) {
  TMemoryStream stream;
  TtarqReader r(LoadBytes(stream, {0x01, 1, 0, 0, 0, 'p', 0x00, 0x01, 1, 0, 0, 0, 'q', 0x00}));
  EXPECT_EQ(r.PeekTag(), tagString);
  // Peeking twice gives the same tag and consumes nothing.
  EXPECT_EQ(r.PeekTag(), tagString);
  EXPECT_EQ(r.ReadString(), "p");  // the peeked item, read once
  // A lone End opens a list that runs to the next End.
  TStringList list;
  r.ReadStrings(list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], "q");
  // The answer has ended: an empty list, and End for ever.
  TStringList empty;
  r.ReadStrings(empty);
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(r.PeekTag(), tagEnd);
  EXPECT_EQ(r.ReadTag(), tagEnd);
}

TEST(TarqRecords, EmbeddedStreamsReplaceOrLeaveTheTarget) {
  TMemoryStream source;
  std::vector<uint8_t> big(100000);
  // i * 7 wraps modulo 256, so a copy shifted by any offset up to 255 would not compare equal.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  source.WriteBuffer(big.data(), static_cast<int64_t>(big.size()));
  TMemoryStream wire;
  {
    TtarqWriter w(wire);
    TMemoryStream nothing;
    w.WriteStream(nothing);
    w.WriteStream(source);
  }
  // Each stream costs a tag byte and a 4-byte length before its content.
  EXPECT_EQ(wire.Size(), 5 + 5 + 100000);
  wire.SetPosition(0);
  TtarqReader r(wire);

  TMemoryStream target;
  std::vector<uint8_t> old(200000, 0xAA);
  target.WriteBuffer(old.data(), static_cast<int64_t>(old.size()));
  // A zero-length stream leaves the target's content and position as they were. A non-empty one
  // replaces the target's content entirely, so the 200000 old bytes give way to exactly 100000 new
  // ones.
  r.ReadStream(target);  // size 0: untouched
  EXPECT_EQ(target.Size(), 200000);
  EXPECT_EQ(target.Position(), 200000);
  r.ReadStream(target);
  EXPECT_EQ(BytesOf(target), big);
}

TEST(TarqRecords, DeclaredLengthsBeyondTheDataRaise) {
  struct Case {
    const char* what;
    ByteVector bytes;
    void (*read)(TtarqReader&);
  };
  const Case cases[] = {
      {"text longer than the rest", {0x01, 10, 0, 0, 0, 'a', 'b'}, [](TtarqReader& r) { r.ReadString(); }},
      {"huge text", {0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, [](TtarqReader& r) { r.ReadString(); }},
      {"negative text", {0x01, 0xFF, 0xFF, 0xFF, 0xFF}, [](TtarqReader& r) { r.ReadString(); }},
      {"text length cut", {0x01, 3, 0}, [](TtarqReader& r) { r.ReadString(); }},
      {"integer cut", {0x02, 1, 0}, [](TtarqReader& r) { r.ReadInteger(); }},
      {"date cut", {0x03, 0, 0, 0}, [](TtarqReader& r) { r.ReadDate(); }},
      {"boolean cut", {0x04}, [](TtarqReader& r) { r.ReadBoolean(); }},
      {"error text cut", {0x08, 9, 0, 0, 0, 'e'}, [](TtarqReader& r) { r.ReadInteger(); }},
      {"list item cut", {0x05, 0x01, 5, 0, 0, 0, 'a'},
       [](TtarqReader& r) { r.ReadStrings(*std::make_unique<TStringList>()); }},
  };
  for (const Case& c : cases) {
    TMemoryStream stream;
    TtarqReader r(LoadBytes(stream, c.bytes));
    EXPECT_THROW(c.read(r), EFormatError) << c.what;
  }

  // An oversized stream is refused before the target is touched.
  TMemoryStream stream;
  // The declared length is far larger than the three bytes that follow, and the target must still
  // hold "keep" afterwards.
  TtarqReader r(LoadBytes(stream, {0x06, 0x00, 0x00, 0x00, 0x40, 1, 2, 3}));
  TMemoryStream target;
  target.WriteBuffer("keep", 4);
  EXPECT_THROW(r.ReadStream(target), EFormatError);
  EXPECT_EQ(BytesOf(target), (ByteVector{'k', 'e', 'e', 'p'}));
}

// A pipe cannot tell how much is left: lengths are then checked against what
// really arrives, and a writer that stops short is not waited for.
TEST(TarqRecords, PipesDeliverPiecewiseAndEndingShortRaises) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const ByteVector bytes = {0x01, 3, 0, 0, 0, 'a', 'b', 'c', 0x06, 100, 0, 0, 0, 1, 2};
  // The write end is closed before reading, so a read past the written bytes sees end of file
  // instead of blocking.
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fds[1]);
  THandleStream pipeStream(fds[0], true);
  TtarqReader r(pipeStream);
  EXPECT_EQ(r.ReadString(), "abc");
  TMemoryStream target;
  // The stream declares 100 bytes but only 2 arrive before end of file.
  EXPECT_THROW(r.ReadStream(target), EFormatError);
}

// A pipe, and a packed answer read through its decompression, cannot tell
// how much follows: a length they declare must not be allocated before the
// bytes come.
TEST(TarqRecords, LengthsFromSourcesOfUnknownSizeAreNotAllocatedAhead) {
  // 64 MiB is declared but only three bytes follow. The check below requires the largest
  // allocation to stay under 256 KiB.
  constexpr uint32_t kDeclared = 64u << 20;
  uint8_t length[4];
  PutLE32(length, kDeclared);
  const std::pair<const char*, uint8_t> items[] = {{"text", tagString}, {"stream", tagStream}};
  for (const auto& [what, tag] : items) {
    const ByteVector bytes = {tag, length[0], length[1], length[2], length[3], 'a', 'b', 'c'};
    for (const bool packed : {false, true}) {
      SCOPED_TRACE(std::string(what) + (packed ? " packed" : " from a pipe"));
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      close(fds[1]);
      THandleStream pipeStream(fds[0], true);
      TMemoryStream packedBytes;
      {
        TUclCompressionStream packer(packedBytes, 5, 0x8000, 0x8000);
        packer.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        packer.Flush();
      }
      packedBytes.SetPosition(0);
      TUclDecompressionStream unpacked(packedBytes, 0x10000);
      // Both sources are built on every round, and the reader uses the one this round is about.
      TtarqReader r(packed ? static_cast<TStream&>(unpacked) : pipeStream);
      TMemoryStream target;

      // Reset just before watching, so allocations made while setting up are not counted.
      gLargest = 0;
      gWatching = true;
      try {
        if (tag == tagString) {
          r.ReadString();
        } else {
          r.ReadStream(target);
        }
        ADD_FAILURE() << "no exception";
      } catch (const EFormatError&) {
      }
      // Watching stops before EXPECT_LT, so the test framework's own allocations do not count.
      gWatching = false;
      EXPECT_LT(gLargest, size_t{256} << 10);
    }
  }
}

// Stands for a source too large to describe with an int32 size.
class THugeStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
  // 2^31 is one more than the largest int32, so the size cannot be written as a 4-byte length.
  int64_t Size() override { return int64_t{1} << 31; }
};

TEST(TarqRecords, WritingWhatAnInt32CannotDescribeRaises) {
  TMemoryStream wire;
  TtarqWriter w(wire);
  THugeStream huge;
  EXPECT_THROW(w.WriteStream(huge), EStreamError);
  // The size is refused before anything is written, so the wire stays empty.
  EXPECT_EQ(wire.Size(), 0);  // not even the tag
}

TEST(TarqRecords, OwnedStreamsGoWithTheirReaderOrWriter) {
  auto owned = std::make_unique<TMemoryStream>();
  TMemoryStream* raw = owned.get();
  // The writer takes ownership of the stream, and Stream() returns that same object. An integer
  // item is 5 bytes: its tag and 4 bytes of value.
  TtarqWriter w(std::move(owned));
  w.WriteInteger(5);
  EXPECT_EQ(&w.Stream(), raw);
  EXPECT_EQ(raw->Size(), 5);
}

}  // namespace
}  // namespace tarq
