/*
 * Tests the unique-name helpers from core/uniquenames.h. XDG_DATA_HOME points at a scratch folder,
 * so every name lands in a subfolder of it named after the first argument. One test checks the
 * three shapes of name and that the name is reserved on disk. Another makes names in a tight loop
 * and expects no repeats. The last forks several processes, each running several threads, and
 * counts the files they leave behind.
 */
#include "core/uniquenames.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "platform/sysutils.h"
#include "tests/core/scratchfolder.h"

namespace tarq {
namespace {

using testing::EnvGuard;
using testing::PathExists;
using testing::ScratchFolder;

class UniqueNamesTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  // Members are built in declaration order, so scratch already exists and its path is valid when
  // this guard sets the variable.
  EnvGuard xdg{"XDG_DATA_HOME", scratch.Path().c_str()};
};

// True only for a non-empty run of ASCII digits. "123" passes, while "" and "12a" fail, so an
// empty part on either side of a dot also fails.
bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

TEST_F(UniqueNamesTest, ThreeFormsOfName) {
  const std::string plain = MakeUniqueFileName("export");
  EXPECT_EQ(ExtractFilePath(plain), scratch / "export/");
  const std::string stem = ExtractFileName(plain);
  const size_t dot = stem.find('.');
  ASSERT_NE(dot, std::string::npos);
  // With no extension the stem is two digit groups joined by a dot, and both sides of the first
  // dot must be digits.
  EXPECT_TRUE(AllDigits(stem.substr(0, dot)) && AllDigits(stem.substr(dot + 1))) << stem;

  const std::string dotted = MakeUniqueFileName("export", ".doc");
  EXPECT_EQ(ExtractFileExt(dotted), ".doc");
  EXPECT_TRUE(AllDigits(ChangeFileExt(ExtractFileName(dotted), ""))) << dotted;

  const std::string bare = MakeTempFileName("excel", "xls");
  EXPECT_EQ(ExtractFilePath(bare), scratch / "excel/");
  EXPECT_EQ(ExtractFileExt(bare), ".xls");
  EXPECT_TRUE(AllDigits(ChangeFileExt(ExtractFileName(bare), ""))) << bare;

  // The name is reserved on disk, and an extension cannot lead elsewhere.
  EXPECT_TRUE(PathExists(bare));
  // An extension of "../../x" still leaves the file in scratch/excel/, so the extension cannot
  // change the folder.
  EXPECT_EQ(ExtractFilePath(MakeTempFileName("excel", "../../x")), scratch / "excel/");
}

TEST_F(UniqueNamesTest, SameMillisecondGivesDifferentNames) {
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) names.insert(MakeUniqueFileName("same", ".tmp"));
  // All 200 calls must give distinct names, so the set keeps every one.
  EXPECT_EQ(names.size(), 200u);
}

// Threads share the running number; processes each have their own, starting
// at the same value, so only the reservation on disk keeps them apart.
TEST_F(UniqueNamesTest, UniqueAcrossThreadsAndProcesses) {
  constexpr int kProcesses = 4;
  constexpr int kThreads = 4;
  constexpr int kNamesEach = 50;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
          for (int i = 0; i < kNamesEach; ++i) MakeTempFileName("shared", ".dat");
        });
      }
      for (auto& thread : threads) thread.join();
      // _exit skips atexit handlers, so a child leaves without running the test framework's own
      // shutdown and only the parent reports results.
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that crashed or exited with a nonzero status fails the test before the files are
    // counted.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(scratch / "shared")) {
    (void)entry;
    ++files;
  }
  // 4 processes times 4 threads times 50 names gives 800 files, one for each name made.
  EXPECT_EQ(files, kProcesses * kThreads * kNamesEach);
}

}  // namespace
}  // namespace tarq
