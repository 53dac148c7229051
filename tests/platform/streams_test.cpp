/*
 * Tests the stream classes: growable memory buffers, file streams including files larger than 4
 * GiB, and streams over raw descriptors, together with the little-endian helpers that read and
 * write through them. StreamBytes reads a whole stream back from offset 0 and WriteText writes raw
 * text, so each test compares bytes directly. Across the tests, Read returns short counts at the
 * end while ReadBuffer and ReadLE throw EStreamError, a seek past the end leaves a zero-filled
 * gap, open modes and share flags control truncation and locking, and a handle stream closes its
 * descriptor only when told it owns it.
 */
#include "platform/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/endian.h"
#include "platform/exceptions.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

// Sizes the string from Size() and rewinds before reading, so the caller's position is lost and
// the stream is left at its end.
std::string StreamBytes(TStream& stream) {
  std::string out(static_cast<size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  stream.ReadBuffer(out.data(), static_cast<int64_t>(out.size()));
  return out;
}

void WriteText(TStream& stream, const std::string& text) {
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

TEST(MemoryStreamTest, ShortReadReturnsWhatIsThereAndReadBufferRaises) {
  TMemoryStream ms;
  WriteText(ms, "abcdef");
  ms.SetPosition(4);
  char buf[8] = {};
  // At position 4 of 6 bytes, Read returns the 2 bytes left, and a second Read at the end returns
  // 0 instead of throwing.
  EXPECT_EQ(ms.Read(buf, 8), 2);
  EXPECT_EQ(std::string(buf, 2), "ef");
  EXPECT_EQ(ms.Read(buf, 8), 0);

  ms.SetPosition(4);
  // ReadBuffer needs all 3 bytes but only 2 remain, so it throws; ReadLE<uint32_t> needs 4 bytes
  // and throws the same way.
  EXPECT_THROW(ms.ReadBuffer(buf, 3), EStreamError);
  EXPECT_THROW(ReadLE<uint32_t>(ms), EStreamError);
}

TEST(MemoryStreamTest, SeekPastEndLeavesZeroGapAndSetSizeWorksBothWays) {
  TMemoryStream ms;
  WriteText(ms, "ab");
  // Seek(3, soEnd) on a size of 2 gives 5; writing there fills bytes 2 to 4 with zeros and makes
  // the size 6.
  EXPECT_EQ(ms.Seek(3, soEnd), 5);
  WriteText(ms, "z");
  EXPECT_EQ(StreamBytes(ms), std::string("ab\0\0\0z", 6));

  ms.SetSize(1000000);
  EXPECT_EQ(ms.Size(), 1000000);
  EXPECT_EQ(std::memcmp(ms.Memory(), "ab", 2), 0);
  ms.SetPosition(900000);
  // Shrinking to 3 while the position is 900000 pulls the position back to the new end, 3.
  ms.SetSize(3);
  EXPECT_EQ(ms.Size(), 3);
  EXPECT_EQ(ms.Position(), 3);
  EXPECT_EQ(StreamBytes(ms), std::string("ab\0", 3));
  // A seek to 3 − 10 = −7 would be before the start, so it throws.
  EXPECT_THROW(ms.Seek(-10, soCurrent), EStreamError);

  ms.Clear();
  EXPECT_EQ(ms.Size(), 0);
  EXPECT_EQ(ms.Position(), 0);
}

TEST(MemoryStreamTest, CopyFromZeroTakesWholeSourceWhateverItsPosition) {
  TMemoryStream source;
  WriteText(source, "0123456789");
  source.SetPosition(7);

  TMemoryStream whole;
  // A count of 0 copies the whole source from offset 0 and ignores its position of 7, while a
  // count of 3 copies from the current position 2, giving "234".
  EXPECT_EQ(whole.CopyFrom(source, 0), 10);
  EXPECT_EQ(StreamBytes(whole), "0123456789");

  TMemoryStream part;
  source.SetPosition(2);
  EXPECT_EQ(part.CopyFrom(source, 3), 3);
  EXPECT_EQ(StreamBytes(part), "234");
  // The source now stands at 5 with only 5 bytes left, so asking for 100 bytes throws.
  EXPECT_THROW(part.CopyFrom(source, 100), EStreamError);
}

TEST(EndianTest, LayoutIsLittleEndianInBuffersAndStreams) {
  uint8_t b[8];
  PutLE16(b, 0x0102);
  EXPECT_EQ(b[0], 0x02);
  EXPECT_EQ(b[1], 0x01);
  PutLE32(b, 0xF1020304u);
  EXPECT_EQ(b[0], 0x04);
  EXPECT_EQ(b[3], 0xF1);
  EXPECT_EQ(GetLE32(b), 0xF1020304u);
  PutLE64(b, 0x8877665544332211ull);
  EXPECT_EQ(b[0], 0x11);
  EXPECT_EQ(b[7], 0x88);
  EXPECT_EQ(GetLE64(b), 0x8877665544332211ull);
  EXPECT_EQ(GetLE16(b), 0x2211);

  TMemoryStream ms;
  WriteLE<int16_t>(ms, -2);
  WriteLE<uint32_t>(ms, 0xDEADBEEF);
  WriteLE<int64_t>(ms, -1234567890123LL);
  WriteLE<double>(ms, 1.5);
  // 2 + 4 + 8 + 8 = 22 bytes: each value takes exactly its type's size, with no padding.
  EXPECT_EQ(ms.Size(), 2 + 4 + 8 + 8);
  const auto* mem = static_cast<const uint8_t*>(ms.Memory());
  // −2 as a 16-bit value is 0xFFFE, stored low byte first as FE FF; byte 2 is the low byte 0xEF of
  // 0xDEADBEEF, and the double starts at offset 2 + 4 + 8 = 14.
  EXPECT_EQ(mem[0], 0xFE);
  EXPECT_EQ(mem[1], 0xFF);
  EXPECT_EQ(mem[2], 0xEF);
  // 1.5 is 0x3FF8000000000000.
  EXPECT_EQ(GetLE64(mem + 14), 0x3FF8000000000000ull);

  ms.SetPosition(0);
  EXPECT_EQ(ReadLE<int16_t>(ms), -2);
  EXPECT_EQ(ReadLE<uint32_t>(ms), 0xDEADBEEF);
  EXPECT_EQ(ReadLE<int64_t>(ms), -1234567890123LL);
  EXPECT_EQ(ReadLE<double>(ms), 1.5);
  // All 22 bytes have been read, so even a single further byte throws.
  EXPECT_THROW(ReadLE<uint8_t>(ms), EStreamError);
}

TEST(FileStreamTest, CreateWriteReopenReadAndShortRead) {
  test::TempDir dir;
  std::string path = dir.File("data.bin");
  {
    TFileStream out(path, fmCreate);
    WriteText(out, "hello, file");
    EXPECT_EQ(out.FileName(), path);
  }
  TFileStream in(path, fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(in.Size(), 11);
  EXPECT_EQ(StreamBytes(in), "hello, file");
  in.SetPosition(7);
  char buf[8];
  // The file has 11 bytes, so a read of 8 from offset 7 returns only 4.
  EXPECT_EQ(in.Read(buf, 8), 4);
  in.SetPosition(7);
  EXPECT_THROW(in.ReadBuffer(buf, 5), EStreamError);
  // The descriptor is opened close-on-exec, so child processes started later do not inherit it.
  EXPECT_EQ(::fcntl(in.Handle(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

  TMemoryStream ms;
  ms.LoadFromFile(path);
  EXPECT_EQ(StreamBytes(ms), "hello, file");
}

TEST(FileStreamTest, CreateTruncatesAndOpenWriteKeepsTheRest) {
  test::TempDir dir;
  std::string path = dir.File("t.txt");
  TMemoryStream ms;
  WriteText(ms, "0123456789");
  ms.SaveToFile(path);
  {
    // fmOpenWrite writes from offset 0 without truncating: "ab" replaces the first two bytes and
    // the other eight remain.
    TFileStream f(path, fmOpenWrite);
    WriteText(f, "ab");
  }
  ms.LoadFromFile(path);
  EXPECT_EQ(StreamBytes(ms), "ab23456789");
  { TFileStream f(path, fmCreate); }
  ms.LoadFromFile(path);
  EXPECT_EQ(ms.Size(), 0);
}

TEST(FileStreamTest, OpenFailuresNameThePathAndTheReason) {
  test::TempDir dir;
  std::string missing = dir.File("missing.txt");
  try {
    TFileStream f(missing, fmOpenRead);
    FAIL() << "opened a missing file";
  } catch (const EInOutError& e) {
    // The error carries errno ENOENT, and its message holds both the path and the system's
    // description of the error.
    EXPECT_EQ(e.ErrorCode(), ENOENT);
    EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("No such file or directory"), std::string::npos) << e.Message();
  }
  EXPECT_THROW(TFileStream(dir.File("no/such/dir.txt"), fmCreate), EInOutError);
  // A folder opens fine with open(2) but is no file stream.
  EXPECT_THROW(TFileStream(dir.File(""), fmOpenRead), EInOutError);
}

TEST(FileStreamTest, SparseFileBeyondFourGiB) {
  test::TempDir dir;
  std::string path = dir.File("big.bin");
  // Five GiB, with a mark at 4 GiB + 17, which lies past the range of 32-bit offsets; SetSize
  // extends the new file to that size.
  const int64_t kFive = int64_t{5} << 30;
  const int64_t kMark = (int64_t{4} << 30) + 17;
  {
    TFileStream f(path, fmCreate);
    f.SetSize(kFive);
    EXPECT_EQ(f.Size(), kFive);
    EXPECT_EQ(f.Seek(kMark, soBeginning), kMark);
    WriteLE<uint32_t>(f, 0xCAFEBABE);
    EXPECT_EQ(f.Position(), kMark + 4);
    EXPECT_EQ(f.Seek(-4, soEnd), kFive - 4);
    WriteLE<uint32_t>(f, 0x01020304);
  }
  TFileStream f(path, fmOpenReadWrite);
  EXPECT_EQ(f.Size(), kFive);
  f.SetPosition(kMark);
  EXPECT_EQ(ReadLE<uint32_t>(f), 0xCAFEBABE);
  f.Seek(-4, soEnd);
  EXPECT_EQ(ReadLE<uint32_t>(f), 0x01020304u);
  EXPECT_THROW(ReadLE<uint8_t>(f), EStreamError);
  // After the read the position is kFive; shrinking to kMark + 2 pulls the position back to the
  // new end.
  f.SetSize(kMark + 2);
  EXPECT_EQ(f.Size(), kMark + 2);
  EXPECT_EQ(f.Position(), kMark + 2);
}

TEST(FileStreamTest, ShareModesBecomeLocks) {
  test::TempDir dir;
  std::string path = dir.File("shared.txt");
  {
    TFileStream writer(path, fmCreate);
    WriteText(writer, "kept");
    // The writer holds the file: readers that deny writing cannot share it,
    // and a second create must not wipe it.
    EXPECT_THROW(TFileStream(path, fmOpenRead | fmShareDenyWrite), EInOutError);
    // While the writer is open, a second fmCreate throws instead of truncating the file to zero.
    EXPECT_THROW(TFileStream(path, fmCreate), EInOutError);
    TFileStream casual(path, fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(StreamBytes(casual), "kept");
  }
  TFileStream reader1(path, fmOpenRead | fmShareDenyWrite);
  TFileStream reader2(path, fmOpenRead | fmShareDenyWrite);
  // Two deny-write readers can share the file, but an exclusive read-write open is refused while
  // they hold it.
  EXPECT_THROW(TFileStream(path, fmOpenReadWrite | fmShareExclusive), EInOutError);
  EXPECT_EQ(StreamBytes(reader2), "kept");
}

TEST(HandleStreamTest, OwnsTheDescriptorOnlyWhenTold) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    THandleStream w(fds[1]);
    WriteText(w, "through a pipe");
  }
  // The descriptor is still valid after the stream's scope ends, because the stream was not told
  // it owned it.
  EXPECT_NE(::fcntl(fds[1], F_GETFD), -1);
  ::close(fds[1]);
  {
    THandleStream r(fds[0], true);
    char buf[64];
    EXPECT_EQ(r.Read(buf, sizeof buf), 14);
    EXPECT_EQ(std::string(buf, 14), "through a pipe");
    // A pipe cannot seek, and the failure is raised as EInOutError.
    EXPECT_THROW(r.Seek(0, soBeginning), EInOutError);
  }
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
}

}  // namespace
}  // namespace tarq
