#include "core/showfile.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "tests/core/scratchfolder.h"

namespace tarq {
namespace {

using testing::PathExists;
using testing::ScratchFolder;
using testing::WriteFile;

// Collects what would have been started, and starts nothing.
class LauncherSpy {
 public:
  explicit LauncherSpy(bool opens = true)
      : old_(SetProgramLauncher([this, opens](const std::vector<std::string>& argv) {
          std::lock_guard<std::mutex> lock(mutex_);
          calls_.push_back(argv);
          return opens;
        })) {}
  ~LauncherSpy() { SetProgramLauncher(old_); }

  std::vector<std::vector<std::string>> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::vector<std::string>> calls_;
  TProgramLauncher old_;
};

bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

TEST(ShowFileTest, OpensThroughXdgOpenWithAnArgumentVector) {
  ScratchFolder scratch;
  LauncherSpy spy;
  // Shell syntax in a name stays part of the one argument.
  const std::string name = scratch / "report; rm -rf ~ $(id).html";
  ShowFile(name, "/p", false);
  ShowFile("", "", true);
  ASSERT_EQ(spy.Calls().size(), 1u);
  EXPECT_EQ(spy.Calls()[0], (std::vector<std::string>{"xdg-open", name}));
}

TEST(ShowFileTest, RelativeNamesBecomeAbsolute) {
  LauncherSpy spy;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ShowFile("-report.html", "", false);
  ASSERT_EQ(spy.Calls().size(), 1u);
  EXPECT_EQ(spy.Calls()[0][1], std::string(cwd) + "/-report.html");
}

TEST(ShowFileTest, AutoDeleteRemovesTheFileAfterTheFirstWait) {
  ScratchFolder scratch;
  LauncherSpy spy;
  const std::string name = scratch / "view.xls";
  WriteFile(name, "x");
  ShowFile(name, "", true, {200, 10});
  EXPECT_TRUE(PathExists(name)) << "deleted before the first wait ended";
  EXPECT_TRUE(WaitUntil([&] { return !PathExists(name); }));
  EXPECT_TRUE(WaitUntil([] { return TDeleteFileThread::Running() == 0; }));
}

TEST(ShowFileTest, AFileNoProgramOpensIsSaidAndKept) {
  ScratchFolder scratch;
  LauncherSpy spy(false);
  const std::string name = scratch / "view.xls";
  WriteFile(name, "x");
  EXPECT_FALSE(ShowFile(name, "", true, {0, 10}));
  EXPECT_EQ(TDeleteFileThread::Running(), 0);
  EXPECT_TRUE(PathExists(name));
}

TEST(ShowFileTest, TheLauncherTellsAnOpenerThatFailedAtOnceFromOneOnItsWay) {
  struct Case {
    std::vector<std::string> Argv;
    bool Started;
  };
  // The opener's verdict: its exit code when it ends within the wait; one
  // still running is taken as on its way.
  for (const Case& c : std::vector<Case>{{{"true"}, true},
                                         {{"false"}, false},
                                         {{"sh", "-c", "exit 3"}, false},
                                         {{"tarq-no-such-program-anywhere"}, false},
                                         {{"sleep", "5"}, true}}) {
    SCOPED_TRACE(c.Argv[0]);
    // A wait long enough for any machine to end "false" in, short against "sleep 5".
    EXPECT_EQ(DefaultProgramLauncher(c.Argv[0] == "sleep" ? 100 : 30000)(c.Argv), c.Started);
  }
}

TEST(ShowFileTest, StoppingEndsWaitingWorkersAndKeepsTheirFiles) {
  ScratchFolder scratch;
  const std::string name = scratch / "kept.doc";
  WriteFile(name, "x");
  TDeleteFileThread::Start(name, {60000, 300});
  TDeleteFileThread::Start(name, {60000, 300});
  EXPECT_EQ(TDeleteFileThread::Running(), 2);
  TDeleteFileThread::StopAll();
  EXPECT_EQ(TDeleteFileThread::Running(), 0);
  EXPECT_TRUE(PathExists(name));
}

}  // namespace
}  // namespace tarq
