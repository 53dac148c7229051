/*
 * Tests the shared file opening: OpenFileForRead and OpenFileForWrite, each given
 * TOpenRetryTimings whose Sleep is replaced by PauseLog. Pauses are therefore recorded rather than
 * slept, and an action can change the file or release a lock at a chosen pause. The tests pin the
 * retry behaviour: reads wait until the file stops changing and no writer holds it, writers wait
 * for readers and other writers, and missing files give nullptr without pausing. Other failures
 * raise EInOutError with the error code in the message.
 */
#include "core/sharedopen.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/exceptions.h"
#include "tests/core/scratchfolder.h"

namespace tarq {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

// Records the pauses instead of sleeping, and runs an action at each one.
struct PauseLog {
  // Each pause length in milliseconds, in the order requested.
  std::vector<int> pauses;
  std::function<void(int)> action;

  TOpenRetryTimings Timings() {
    TOpenRetryTimings timings;
    // The lambda captures this, so the PauseLog must outlive every open call that uses these
    // timings.
    timings.Sleep = [this](int ms) {
      pauses.push_back(ms);
      // The action gets the 1-based number of the pause just logged, so "pause == 3" runs during
      // the third wait.
      if (action) action(static_cast<int>(pauses.size()));
    };
    return timings;
  }
};

std::string ReadToEnd(TStream& stream) {
  // Reads Size() bytes from the current position; the tests call it on freshly opened streams at
  // position 0.
  std::string data(static_cast<size_t>(stream.Size()), '\0');
  stream.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  return data;
}

TEST(OpenFileForReadTest, MissingFileOrFolderGivesNothingAtOnce) {
  ScratchFolder scratch;
  PauseLog log;
  EXPECT_EQ(OpenFileForRead(scratch / "missing.xml", log.Timings()), nullptr);
  EXPECT_EQ(OpenFileForRead(scratch / "nofolder/missing.xml", log.Timings()), nullptr);
  EXPECT_TRUE(log.pauses.empty());
}

TEST(OpenFileForReadTest, StableFileOpensAtTheThirdTry) {
  ScratchFolder scratch;
  WriteFile(scratch / "data.xml", "<data/>");
  PauseLog log;
  auto stream = OpenFileForRead(scratch / "data.xml", log.Timings());
  ASSERT_NE(stream, nullptr);
  // Three looks at an unchanged file, with two 500 ms pauses between them, before the stream is
  // handed over.
  EXPECT_EQ(log.pauses, (std::vector<int>{500, 500}));
  EXPECT_EQ(stream->Position(), 0);
  EXPECT_EQ(ReadToEnd(*stream), "<data/>");
}

TEST(OpenFileForReadTest, WaitsUntilAGrowingFileHasStoppedChanging) {
  ScratchFolder scratch;
  const std::string name = scratch / "growing.xml";
  WriteFile(name, "a");
  PauseLog log;
  // Another writer appends during the first four pauses.
  log.action = [&](int pause) {
    // Appends one "b" in each of the first four pauses, giving "abbbb" once the file settles.
    if (pause <= 4) {
      const int fd = open(name.c_str(), O_WRONLY | O_APPEND);
      ASSERT_EQ(write(fd, "b", 1), 1);
      close(fd);
    }
  };
  auto stream = OpenFileForRead(name, log.Timings());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadToEnd(*stream), "abbbb");
  // Two quiet pauses after the last change, never fewer.
  EXPECT_GE(log.pauses.size(), 6u);
}

TEST(OpenFileForReadTest, WaitsWhileAWriterHoldsTheFile) {
  ScratchFolder scratch;
  const std::string name = scratch / "held.xml";
  WriteFile(name, "held");
  const int writer = open(name.c_str(), O_RDWR);
  // An exclusive flock stands for a writer; closing the descriptor at the third pause releases it.
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  PauseLog log;
  log.action = [&](int pause) {
    if (pause == 3) close(writer);
  };
  auto stream = OpenFileForRead(name, log.Timings());
  ASSERT_NE(stream, nullptr);
  ASSERT_GE(log.pauses.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_LT(log.pauses[i], 500) << "busy pauses are random below 500";
  EXPECT_EQ(ReadToEnd(*stream), "held");
}

TEST(OpenFileForReadTest, ReadersShareTheFileAndKeepWritersOut) {
  ScratchFolder scratch;
  const std::string name = scratch / "shared.xml";
  WriteFile(name, "s");
  TOpenRetryTimings quick;
  // Sleep is a no-op, so the readers open without real waiting.
  quick.Sleep = [](int) {};
  auto first = OpenFileForRead(name, quick);
  auto second = OpenFileForRead(name, quick);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  PauseLog log;
  log.action = [&](int pause) {
    if (pause == 1) first.reset();
    if (pause == 2) second.reset();
  };
  auto writer = OpenFileForWrite(name, log.Timings());
  ASSERT_NE(writer, nullptr);
  // Exactly two pauses: the writer stays blocked while either reader is still open, and gets in
  // once the second one closes.
  EXPECT_EQ(log.pauses.size(), 2u);
}

TEST(OpenFileForReadTest, OtherErrorsRaiseWithTheCode) {
  ScratchFolder scratch;
  try {
    // A folder is an error other than absence, so it raises EISDIR instead of returning nullptr.
    OpenFileForRead(scratch.Path());
    FAIL() << "a folder opened for reading";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "Ошибка открытия для чтения файла: " + scratch.Path() +
                               " Код ошибки: " + std::to_string(EISDIR));
  }
}

TEST(OpenFileForWriteTest, CreatesOrOpensWithoutTruncating) {
  ScratchFolder scratch;
  const std::string name = scratch / "out.dat";
  {
    auto stream = OpenFileForWrite(name);
    ASSERT_NE(stream, nullptr);
    stream->WriteBuffer("12345", 5);
  }
  {
    auto stream = OpenFileForWrite(name);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Size(), 5);
    stream->WriteBuffer("ab", 2);
  }
  // The second open kept the five bytes and wrote at the start, so "ab" overwrote "12" without
  // truncating.
  EXPECT_EQ(ReadFile(name), "ab345");
}

TEST(OpenFileForWriteTest, WaitsForAnotherWriter) {
  ScratchFolder scratch;
  const std::string name = scratch / "out.dat";
  auto holder = OpenFileForWrite(name);
  ASSERT_NE(holder, nullptr);
  PauseLog log;
  log.action = [&](int pause) {
    // The holder was opened with default timings; releasing it at the second pause lets the second
    // writer through.
    if (pause == 2) holder.reset();
  };
  auto second = OpenFileForWrite(name, log.Timings());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(log.pauses.size(), 2u);
}

TEST(OpenFileForWriteTest, MissingFolderAndDanglingLink) {
  ScratchFolder scratch;
  const std::string name = scratch / "nofolder/out.dat";
  try {
    // Unlike reading, a missing folder when writing raises ENOENT rather than returning nullptr.
    OpenFileForWrite(name);
    FAIL() << "opened in a missing folder";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "Ошибка открытия файла: " + name + " Код ошибки: " +
                               std::to_string(ENOENT));
  }
  // A link to nowhere is not followed to create its target.
  ASSERT_EQ(symlink((scratch / "target").c_str(), (scratch / "link").c_str()), 0);
  // The dangling link gives nullptr, and the check below confirms that no target file was created
  // through it.
  EXPECT_EQ(OpenFileForWrite(scratch / "link"), nullptr);
  EXPECT_FALSE(testing::PathExists(scratch / "target"));
}

}  // namespace
}  // namespace tarq
