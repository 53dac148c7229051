// The memory requests hold: a request buffer keeps its bytes across the
// pieces it maps, counts every piece against the request memory before it
// is mapped and gives it all back when it goes.
#include "xbrlruntime/core/requestmemory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xbrlruntime/core/rterrors.h"

namespace tarq {
namespace {

std::string Pattern(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 + i / 251);
  return text;
}

std::string ReadAll(TStream& stream, int64_t chunk) {
  std::string text;
  std::vector<char> buffer(static_cast<size_t>(chunk));
  for (int64_t n; (n = stream.Read(buffer.data(), chunk)) > 0;)
    text.append(buffer.data(), static_cast<size_t>(n));
  return text;
}

TEST(RequestBufferTest, BytesCrossThePiecesAndTheirMemoryIsCounted) {
  TRequestMemory memory;
  memory.SetLimits(64 << 20, 64 << 20);
  const std::string data = Pattern(9 << 20);
  {
    TRequestBuffer buffer(memory, "CMD");
    // Odd writes and reads cross the pieces' edges.
    for (size_t at = 0; at < data.size(); at += 99991)
      buffer.WriteBuffer(data.data() + at,
                         static_cast<int64_t>(std::min<size_t>(99991, data.size() - at)));
    EXPECT_EQ(buffer.Size(), static_cast<int64_t>(data.size()));
    // All but the first 64 KiB, which belong to the connection.
    EXPECT_GE(memory.InUse(), buffer.Size() - (64 << 10));
    // Little more than the bytes: an eighth at most beyond them.
    EXPECT_LE(memory.InUse(), buffer.Size() + buffer.Size() / 8 + (64 << 10));
    buffer.SetPosition(0);
    EXPECT_EQ(ReadAll(buffer, 77777), data);
    buffer.SetPosition(5000000);
    EXPECT_EQ(ReadAll(buffer, 1 << 20), data.substr(5000000));
  }
  EXPECT_EQ(memory.InUse(), 0);
}

TEST(RequestBufferTest, WhatLiesBeyondTheSizeReadsAsZeros) {
  TRequestMemory memory;
  TRequestBuffer buffer(memory, "CMD");
  buffer.WriteBuffer("abcdef", 6);
  buffer.SetSize(2);
  buffer.SetPosition(4);
  buffer.WriteBuffer("x", 1);
  buffer.SetPosition(0);
  EXPECT_EQ(ReadAll(buffer, 100), std::string("ab\0\0x", 5));
}

TEST(RequestBufferTest, WriteFromTakesTheWholeSource) {
  TRequestMemory memory;
  const std::string data = Pattern(3 << 20);
  TMemoryStream source;
  source.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  source.SetPosition(0);
  TRequestBuffer buffer(memory, "CMD");
  buffer.WriteFrom(source);
  buffer.SetPosition(0);
  EXPECT_EQ(ReadAll(buffer, 65536), data);
}

// A request past its own limit, or past what the total has left, is refused
// before it takes more; what it held goes back.
TEST(RequestBufferTest, RequestsPastTheirLimitOrTheTotalAreRefused) {
  TRequestMemory memory;
  memory.SetLimits(1 << 20, 3 << 20 >> 1);
  const std::string data = Pattern(1 << 20);
  {
    TRequestBuffer first(memory, "FIRST");
    first.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    EXPECT_THROW(first.WriteBuffer("x", 1), ERequestError);
    TRequestBuffer second(memory, "SECOND");
    try {
      second.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
      ADD_FAILURE() << "the total had no room";
    } catch (const ERequestError& e) {
      EXPECT_NE(std::string(e.what()).find("SECOND"), std::string::npos) << e.what();
    }
    EXPECT_LE(memory.InUse(), 3 << 20 >> 1);
  }
  EXPECT_EQ(memory.InUse(), 0);
}

// An answer may grow past the request limit, within the total. It takes at
// once what it will need, refused when that does not fit, and gives back
// what it did not use; its first 64 KiB are its connection's own.
TEST(RequestBufferTest, AnswersHoldAheadAndGiveBackWhatTheyDidNotUse) {
  constexpr int64_t kMiB = 1 << 20;
  TRequestMemory memory;
  memory.SetLimits(kMiB, 8 * kMiB);
  const std::string data = Pattern(3 << 20);
  {
    TRequestBuffer answer(memory, "^GET_STREAM", TBufferUse::Answer);
    answer.WriteBuffer("abcd", 4);
    EXPECT_EQ(memory.InUse(), 0);
    answer.Hold(6 * kMiB);
    EXPECT_GE(memory.InUse(), 6 * kMiB - (64 << 10));

    TRequestBuffer other(memory, "^GET_STREAM", TBufferUse::Answer);
    other.WriteBuffer("x", 1);
    try {
      other.Hold(4 * kMiB);
      ADD_FAILURE() << "the total had no room";
    } catch (const ERequestError& e) {
      EXPECT_NE(std::string(e.what()).find("память для запросов занята"), std::string::npos)
          << e.what();
    }
    try {
      other.Hold(9 * kMiB);
      ADD_FAILURE() << "more than the total";
    } catch (const ERequestError& e) {
      EXPECT_NE(std::string(e.what()).find("слишком велик"), std::string::npos) << e.what();
    }

    answer.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    answer.Trim();
    EXPECT_LE(memory.InUse(), answer.Size());
    other.Hold(4 * kMiB);
    TMemoryStream sent;
    answer.WriteAllTo(sent);
    EXPECT_EQ(std::string(static_cast<const char*>(sent.Memory()), sent.Size()), "abcd" + data);

    // Cut back to its start, as a failed answer is: only its own piece stays.
    answer.SetSize(4);
    EXPECT_EQ(memory.InUse(), 4 * kMiB);
    answer.SetPosition(0);
    EXPECT_EQ(ReadAll(answer, 100), "abcd");
  }
  EXPECT_EQ(memory.InUse(), 0);
}

}  // namespace
}  // namespace tarq
