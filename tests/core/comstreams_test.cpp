/*
 * Tests TIStream, which wraps a runtime stream reached through a table of three functions. The
 * fake it wraps keeps its bytes in a string and can be switched to fail. The fake's Handle holds
 * the runtime stream first and a pointer back to the fake after it, so each static function turns
 * the stream pointer back into its fake. The tests cover forwarding, EStreamError on failure and
 * all zeros for a null stream.
 */
#include "core/comstreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/exceptions.h"

namespace tarq {
namespace {

// A runtime stream over a string, as the runtime side would give one, that
// can be told to fail.
struct FakeRuntimeStream {
  // base must stay the first member: Self casts a TarqStream pointer to the Handle that starts
  // with it.
  struct Handle {
    TarqStream base;
    FakeRuntimeStream* self;
  };
  Handle handle{{&kVtbl}, this};
  std::string data;
  uint64_t position = 0;
  bool fail = false;

  // The code every fake function returns while fail is set; successful calls return 0.
  static constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);

  static FakeRuntimeStream* Self(TarqStream* s) { return reinterpret_cast<Handle*>(s)->self; }
  TarqStream* Stream() { return &handle.base; }

  static int32_t Read(TarqStream* s, void* buffer, uint32_t count, uint32_t* done) {
    FakeRuntimeStream* self = Self(s);
    if (self->fail) return kFail;
    // Reading at or past the end copies nothing and reports 0 bytes done.
    uint64_t left = self->position < self->data.size() ? self->data.size() - self->position : 0;
    uint64_t n = std::min<uint64_t>(count, left);
    std::memcpy(buffer, self->data.data() + self->position, n);
    self->position += n;
    *done = static_cast<uint32_t>(n);
    return 0;
  }
  static int32_t Write(TarqStream* s, const void* buffer, uint32_t count, uint32_t* done) {
    FakeRuntimeStream* self = Self(s);
    if (self->fail) return kFail;
    // Writing past the end grows the string first, so a gap left by a seek past the end is filled
    // with zero bytes.
    if (self->data.size() < self->position + count) self->data.resize(self->position + count);
    std::memcpy(self->data.data() + self->position, buffer, count);
    self->position += count;
    *done = count;
    return 0;
  }
  static int32_t Seek(TarqStream* s, int64_t move, uint32_t origin, uint64_t* newPosition) {
    FakeRuntimeStream* self = Self(s);
    if (self->fail) return kFail;
    // Origin 0 counts from the start, 1 from the current position, and any other value from the
    // end.
    int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(self->position) : int64_t(self->data.size());
    self->position = static_cast<uint64_t>(base + move);
    *newPosition = self->position;
    return 0;
  }
  static const TarqStreamVtbl kVtbl;
};

const TarqStreamVtbl FakeRuntimeStream::kVtbl{&FakeRuntimeStream::Read, &FakeRuntimeStream::Write,
                                              &FakeRuntimeStream::Seek};

TEST(TIStreamTest, ForwardsReadWriteAndSeek) {
  FakeRuntimeStream runtime;
  TIStream stream(runtime.Stream());
  stream.WriteBuffer("hello world", 11);
  // After 11 bytes are written, 5 back from the end is position 6.
  EXPECT_EQ(stream.Seek(-5, soEnd), 6);
  char buffer[16] = {};
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "world");
  // Asking for the size leaves the position where the read ended, at 11.
  EXPECT_EQ(stream.Size(), 11);
  EXPECT_EQ(stream.Position(), 11);
  stream.SetPosition(0);
  EXPECT_EQ(stream.Read(buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
}

TEST(TIStreamTest, FailuresOfTheRuntimeStreamRaise) {
  FakeRuntimeStream runtime;
  runtime.data = "abc";
  runtime.fail = true;
  TIStream stream(runtime.Stream());
  char buffer[4];
  EXPECT_THROW(stream.Read(buffer, 3), EStreamError);
  EXPECT_THROW(stream.Write("x", 1), EStreamError);
  EXPECT_THROW(stream.Seek(0, soBeginning), EStreamError);
  // Every call raises once the runtime stream fails, SetSize included.
  EXPECT_THROW(stream.SetSize(0), EStreamError);
  try {
    stream.Read(buffer, 3);
  } catch (const EStreamError& e) {
    // The raised error carries an empty message.
    EXPECT_EQ(e.Message(), "");
  }
}

// With a null runtime stream every call returns 0, and SetSize does not raise.
TEST(TIStreamTest, WithoutARuntimeStreamEverythingIsZero) {
  TIStream stream(nullptr);
  char buffer[4];
  EXPECT_EQ(stream.Read(buffer, 4), 0);
  EXPECT_EQ(stream.Write("abcd", 4), 0);
  EXPECT_EQ(stream.Seek(10, soBeginning), 0);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_NO_THROW(stream.SetSize(5));
}

}  // namespace
}  // namespace tarq
