// The log file of batch runs: a run that holds it alone starts it afresh,
// one that comes while another still writes there adds to it, and every
// line goes in whole at the file's end. What is opened is checked before
// anything is written to it or made, and a device or a pipe is written to
// as it is.
#include "app/batch/batchlogfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/exceptions.h"

#include "tests/core/scratchfolder.h"
#include "tests/runtime/clientfolders.h"

namespace tarq {
namespace {

std::string Read(const std::string& file) { return testing::ReadFile(file).value_or(""); }

// Opened with nothing to check it against.
bool Opens(TBatchLogFile& log, const std::string& path, std::string& reason) {
  return log.Open(path, reason, {}) == TBatchLogFile::TOpen::Opened;
}

TEST(BatchLogFile, ARunAloneStartsAfreshAndRunsAtOnceKeepEachOthersLines) {
  testing::TClientFolders folders;
  const std::string path = folders / "run.log";
  std::ofstream(path) << "the last run's lines\r\n";
  std::string reason;
  TBatchLogFile first;
  ASSERT_TRUE(Opens(first, path, reason)) << reason;
  ASSERT_TRUE(first.Append("first 1\r\n", reason)) << reason;
  {
    TBatchLogFile second;
    ASSERT_TRUE(Opens(second, path, reason)) << reason;
    ASSERT_TRUE(second.Append("second 1\r\n", reason)) << reason;
    ASSERT_TRUE(first.Append("first 2\r\n", reason)) << reason;
    // Cut short from outside: the next line still goes at the end.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "cut\r\n";
    ASSERT_TRUE(second.Append("second 2\r\n", reason)) << reason;
  }
  EXPECT_EQ(Read(path), "cut\r\nsecond 2\r\n");
  ASSERT_TRUE(first.Append("first 3\r\n", reason)) << reason;
  // The first run still writes there: a new run adds to it.
  TBatchLogFile third;
  ASSERT_TRUE(Opens(third, path, reason)) << reason;
  ASSERT_TRUE(third.Append("third 1\r\n", reason)) << reason;
  EXPECT_EQ(Read(path), "cut\r\nsecond 2\r\nfirst 3\r\nthird 1\r\n");
  first.Close();
  third.Close();
  // No run writes there any more: the next starts afresh.
  TBatchLogFile fourth;
  ASSERT_TRUE(Opens(fourth, path, reason)) << reason;
  EXPECT_EQ(Read(path), "");
}

// A log someone else holds under an exclusive lock (a wrapper that keeps
// runs apart by locking it) is waited for a short time at most, and not at
// all once the run is to stop: the lines are added to what it holds, and
// nothing is emptied. A log handed on by whoever started the run is never
// emptied, locked or not, and while it is unlocked the run's shared lock
// tells a later run to add to it as well.
TEST(BatchLogFile, ALogLockedOrHandedOnByAnotherIsAddedToAndItsLockNotWaitedForForGood) {
  testing::TClientFolders folders;
  const std::string path = folders / "run.log";
  std::ofstream(path, std::ios::binary) << "earlier\r\n";
  const int wrapper = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(wrapper, 0);
  ASSERT_EQ(::flock(wrapper, LOCK_EX | LOCK_NB), 0);
  std::string reason;
  for (const bool stopping : {false, true}) {
    SCOPED_TRACE(stopping);
    TLogFileChecks checks;
    checks.Stopped = [stopping] { return stopping; };
    TBatchLogFile log;
    ASSERT_EQ(log.Open(path, reason, checks), TBatchLogFile::TOpen::Opened) << reason;
    ASSERT_TRUE(log.Append(stopping ? "stopped\r\n" : "waited\r\n", reason)) << reason;
  }
  EXPECT_EQ(Read(path), "earlier\r\nwaited\r\nstopped\r\n");

  // Handed on locked: the run's own opening finds the lock someone else's.
  TLogFileChecks handedOn;
  handedOn.Handed = [](int) { return true; };
  {
    TBatchLogFile log;
    ASSERT_EQ(log.Open(path, reason, handedOn), TBatchLogFile::TOpen::Opened) << reason;
    ASSERT_TRUE(log.Append("handed locked\r\n", reason)) << reason;
  }
  ::close(wrapper);
  TBatchLogFile handed;
  ASSERT_EQ(handed.Open(path, reason, handedOn), TBatchLogFile::TOpen::Opened) << reason;
  ASSERT_TRUE(handed.Append("handed\r\n", reason)) << reason;
  TBatchLogFile later;
  ASSERT_TRUE(Opens(later, path, reason)) << reason;
  ASSERT_TRUE(later.Append("later\r\n", reason)) << reason;
  EXPECT_EQ(Read(path), "earlier\r\nwaited\r\nstopped\r\nhanded locked\r\nhanded\r\nlater\r\n");
}

TEST(BatchLogFile, AFileThatCannotBeMadeSaysWhy) {
  testing::TClientFolders folders;
  std::string reason;
  TBatchLogFile log;
  EXPECT_FALSE(Opens(log, folders / "no-such-folder/run.log", reason));
  EXPECT_EQ(reason, "нет такого файла или папки");
  EXPECT_FALSE(log.IsOpen());
  EXPECT_FALSE(log.Append("line\r\n", reason));
}

// The checks see the file as opened, or the folder a new one is to be made
// in, before anything happens to it: a refused file keeps what it holds, a
// refused new one is never made, and the refusal is the reason given.
TEST(BatchLogFile, WhatIsOpenedIsCheckedBeforeAnythingIsWrittenOrMade) {
  testing::TClientFolders folders;
  const std::string kept = folders / "kept.txt";
  std::ofstream(kept) << "kept";
  std::filesystem::create_directories(folders / "place");
  struct stat keptFile {};
  ASSERT_EQ(::stat(kept.c_str(), &keptFile), 0);
  int checkedFolders = 0;
  TLogFileChecks checks;
  checks.Opened = [&keptFile](int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_ino == keptFile.st_ino && st.st_dev == keptFile.st_dev ? "kept"
                                                                                                   : "";
  };
  checks.Folder = [&](int folderFd) {
    ++checkedFolders;
    struct stat st {}, place {};
    return ::fstat(folderFd, &st) == 0 && ::stat((folders / "place").c_str(), &place) == 0 &&
                   st.st_ino == place.st_ino
               ? "place"
               : "";
  };
  std::filesystem::create_hard_link(kept, folders / "hard.log");
  std::filesystem::create_symlink(folders / "place", folders / "link");
  std::string reason;
  TBatchLogFile log;
  EXPECT_EQ(log.Open(folders / "hard.log", reason, checks), TBatchLogFile::TOpen::Refused);
  EXPECT_EQ(reason, "kept");
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(Read(kept), "kept");
  EXPECT_EQ(checkedFolders, 0);
  EXPECT_EQ(log.Open(folders / "link/new.log", reason, checks), TBatchLogFile::TOpen::Refused);
  EXPECT_EQ(reason, "place");
  EXPECT_FALSE(std::filesystem::exists(folders / "place/new.log"));
  // A link that leads nowhere yet is followed to where it would be made.
  std::filesystem::create_symlink(folders / "place/made.log", folders / "dangling.log");
  EXPECT_EQ(log.Open(folders / "dangling.log", reason, checks), TBatchLogFile::TOpen::Refused);
  EXPECT_FALSE(std::filesystem::exists(folders / "place/made.log"));
  // A file made that the check of the file refuses is taken away again.
  checks.Opened = [](int) { return "no"; };
  EXPECT_EQ(log.Open(folders / "new.log", reason, checks), TBatchLogFile::TOpen::Refused);
  EXPECT_FALSE(std::filesystem::exists(folders / "new.log"));
  checks.Opened = nullptr;
  EXPECT_EQ(log.Open(folders / "new.log", reason, checks), TBatchLogFile::TOpen::Opened) << reason;
  EXPECT_FALSE(log.IsStream());
  EXPECT_TRUE(std::filesystem::is_regular_file(folders / "new.log"));
}

// A device or a FIFO is written to as it is: nothing emptied or locked
// there. A FIFO nobody reads fails at once, said as a stream's failure.
TEST(BatchLogFile, ADeviceOrAPipeIsWrittenToAsItIs) {
  testing::TClientFolders folders;
  std::string reason;
  TBatchLogFile log;
  ASSERT_EQ(log.Open("/dev/null", reason, {}), TBatchLogFile::TOpen::Opened) << reason;
  EXPECT_TRUE(log.IsStream());
  EXPECT_TRUE(log.Append("line\r\n", reason)) << reason;

  const std::string fifo = folders / "log.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(log.Open(fifo, reason, {}), TBatchLogFile::TOpen::Failed);
  EXPECT_EQ(reason, SysErrorReason(ENXIO));
  EXPECT_TRUE(log.IsStream());
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(log.Open(fifo, reason, {}), TBatchLogFile::TOpen::Opened) << reason;
  EXPECT_TRUE(log.IsStream());
  EXPECT_TRUE(log.Append("first\r\n", reason)) << reason;
  EXPECT_TRUE(log.Append("second\r\n", reason)) << reason;
  char buffer[64];
  const ssize_t size = ::read(reader, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, size > 0 ? static_cast<size_t>(size) : 0), "first\r\nsecond\r\n");
  // Its reader gone, the next line fails rather than ending the process.
  ::close(reader);
  const sighandler_t before = ::signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(log.Append("third\r\n", reason));
  ::signal(SIGPIPE, before);
  EXPECT_EQ(reason, SysErrorReason(EPIPE));
}

}  // namespace
}  // namespace tarq
