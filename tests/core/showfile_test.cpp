/*
 * Tests ShowFile, which passes a file name to a program launcher as the argument vector
 * {"xdg-open", absolute path} and can have a TDeleteFileThread worker remove the file later.
 * LauncherSpy swaps in a recording launcher for its own lifetime, and TEndSpy turns the end
 * callback into a value a test can wait for. The cases check when a file may be deleted: not
 * before the first wait, not while the opener runs, and not after it failed. They also check how
 * the default launcher reports exit status, either by itself or through ticked timers, and that
 * StopAll ends waiting workers. Every wait polls or times out with a bound, so a broken build
 * fails instead of hanging.
 */
#include "core/showfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/core/launcherspy.h"
#include "tests/core/scratchfolder.h"
#include "tests/core/slowopener.h"
#include "tests/platform/tickedtimers.h"

namespace tarq {
namespace {

using testing::PathExists;
using testing::ScratchFolder;
using testing::WriteFile;

// Collects what would have been started, and starts nothing.
class LauncherSpy {
 public:
  // The constructor installs a recording launcher and keeps the one it replaced in old_. The
  // destructor puts that launcher back, so each test leaves the process launcher as it found it.
  // opens is what every launch reports; false makes ShowFile itself return false.
  explicit LauncherSpy(bool opens = true)
      : old_(SetProgramLauncher(
            testing::ImmediateLauncher([this, opens](const std::vector<std::string>& argv) {
              // calls_ is touched only under mutex_, so Calls() can take a copy while a launch is
              // being recorded.
              std::lock_guard<std::mutex> lock(mutex_);
              calls_.push_back(argv);
              return opens;
            }))) {}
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

// Polls every 10 ms for at most 12000 rounds, about two minutes, then asks once more. A condition
// met just as the loop ends still counts.
bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 12000 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

TEST(ShowFileTest, OpensThroughXdgOpenWithAnArgumentVector) {
  ScratchFolder scratch;
  LauncherSpy spy;
  // Shell syntax in a name stays part of the one argument.
  const std::string name = scratch / "report; rm -rf ~ $(id).html";
  // The spy must show the whole name, semicolon, $(...) and all, as a single argv element after
  // "xdg-open".
  ShowFile(name, "/p", false);
  // An empty name starts nothing: the assertion below expects exactly one recorded call.
  ShowFile("", "", true);
  ASSERT_EQ(spy.Calls().size(), 1u);
  EXPECT_EQ(spy.Calls()[0], (std::vector<std::string>{"xdg-open", name}));
}

TEST(ShowFileTest, RelativeNamesBecomeAbsolute) {
  LauncherSpy spy;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // A relative name is joined to the working directory, so the name starting with a dash reaches
  // the launcher as an absolute path that no longer begins with a dash.
  ShowFile("-report.html", "", false);
  ASSERT_EQ(spy.Calls().size(), 1u);
  EXPECT_EQ(spy.Calls()[0][1], std::string(cwd) + "/-report.html");
}

TEST(ShowFileTest, AutoDeleteRemovesTheFileAfterTheFirstWait) {
  ScratchFolder scratch;
  LauncherSpy spy;
  const std::string name = scratch / "view.xls";
  WriteFile(name, "x");
  // The first field is the first wait. The file must still exist right after ShowFile returns,
  // disappear later, and leave no worker running.
  ShowFile(name, "", true, {200, 10});
  EXPECT_TRUE(PathExists(name)) << "deleted before the first wait ended";
  EXPECT_TRUE(WaitUntil([&] { return !PathExists(name); }));
  EXPECT_TRUE(WaitUntil([] { return TDeleteFileThread::Running() == 0; }));
}

// A launcher that reports failure makes ShowFile return false and starts no delete worker, even
// with deletion requested.
TEST(ShowFileTest, AFileNoProgramOpensIsSaidAndKept) {
  ScratchFolder scratch;
  LauncherSpy spy(false);
  const std::string name = scratch / "view.xls";
  WriteFile(name, "x");
  EXPECT_FALSE(ShowFile(name, "", true, {0, 10}));
  EXPECT_EQ(TDeleteFileThread::Running(), 0);
  EXPECT_TRUE(PathExists(name));
}

// How a started program ended, as the launcher tells it from another thread.
class TEndSpy {
 public:
  // The returned callback captures this, so the spy must outlive any launch it is handed to. Each
  // call stores the verdict and wakes every waiter.
  TProgramEnd Callback() {
    return [this](bool succeeded) {
      std::lock_guard<std::mutex> lock(mutex_);
      verdict_ = succeeded;
      changed_.notify_all();
    };
  }
  std::optional<bool> Verdict() {
    std::lock_guard<std::mutex> lock(mutex_);
    return verdict_;
  }
  // Waits for the verdict; the bound only keeps a broken build from hanging.
  std::optional<bool> Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns an empty optional if the two minutes pass with no verdict, which the comparisons
    // below then treat as a failure.
    changed_.wait_for(lock, std::chrono::minutes(2), [this] { return verdict_.has_value(); });
    return verdict_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<bool> verdict_;
};

TEST(ShowFileTest, TheLauncherTellsHowAProgramEndedWhenItEnds) {
  struct Case {
    std::vector<std::string> Argv;
    bool Started;
    bool Succeeded;
  };
  // Exit 0 is a success, while a non-zero exit and death by signal are failures. A program that
  // cannot be found is not started at all, so no verdict is awaited for it.
  for (const Case& c : std::vector<Case>{{{"true"}, true, true},
                                         {{"false"}, true, false},
                                         {{"sh", "-c", "exit 3"}, true, false},
                                         {{"sh", "-c", "kill -9 $$"}, true, false},
                                         {{"tarq-no-such-program-anywhere"}, false, false}}) {
    SCOPED_TRACE(c.Argv.back());
    TEndSpy end;
    ASSERT_EQ(DefaultProgramLauncher()(c.Argv, end.Callback()), c.Started);
    if (c.Started) {
      EXPECT_EQ(end.Wait(), c.Succeeded);
    }
  }
}

TEST(ShowFileTest, AFileIsNeverDeletedWhileItsOpenerRunsNorAfterItFailed) {
  struct Case {
    int Status;
    int Seconds;
  };
  // The failure comes late; a success may as well come at once.
  for (const Case& c : std::vector<Case>{{3, 5}, {0, 0}}) {
    const int status = c.Status;
    SCOPED_TRACE(status);
    ScratchFolder scratch;
    const std::string name = scratch / "view.xls";
    WriteFile(name, "x");
    testing::SlowOpener opener(status, c.Seconds);
    TEndSpy end;
    // Returns at once, with the opener still at work.
    ASSERT_TRUE(ShowFile(name, "", true, {0, 10}, end.Callback()));
    // The opener writes its argument file only once it runs. Waiting for that file proves the
    // opener is at work before the checks below.
    ASSERT_TRUE(WaitUntil([&] { return !opener.Argument().empty(); }));
    EXPECT_EQ(opener.Argument(), name);
    // With the gate still shut there must be no verdict, no delete worker and the file still in
    // place.
    EXPECT_FALSE(end.Verdict().has_value());
    EXPECT_EQ(TDeleteFileThread::Running(), 0);
    EXPECT_TRUE(PathExists(name));
    opener.OpenGate();
    // The verdict comes only after the gate opens and the opener exits with its status.
    ASSERT_EQ(end.Wait(), status == 0);
    if (status == 0) {
      // The opener has passed the file on: it goes after the first wait.
      EXPECT_TRUE(WaitUntil([&] { return !PathExists(name); }));
    } else {
      EXPECT_EQ(TDeleteFileThread::Running(), 0);
      EXPECT_TRUE(PathExists(name));
    }
    // No worker may outlive the case, or the next case's Running() checks would count it.
    EXPECT_TRUE(WaitUntil([] { return TDeleteFileThread::Running() == 0; }));
  }
}

TEST(ShowFileTest, WithUserInterfaceTimersTheEndIsToldOnTheirThread) {
  TTickedTimers timers;
  bool told = false;
  std::optional<bool> verdict;
  // With ticked timers in place, LaunchProgram registers one timer instead of blocking. The
  // callback then runs inside TickOnce on this thread, which lets it set plain locals without a
  // lock.
  ASSERT_TRUE(LaunchProgram({"sh", "-c", "exit 4"}, [&](bool succeeded) {
    told = true;
    verdict = succeeded;
  }));
  // Nothing waits for the program: a timer looks at it on each tick.
  ASSERT_EQ(timers.Count(), 1u);
  // Ticks up to 12000 times, sleeping 10 ms between ticks, until the program's end has been seen.
  for (int i = 0; i < 12000 && !told; ++i) {
    timers.TickOnce();
    if (!told) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(told);
  EXPECT_EQ(verdict, false);
  EXPECT_EQ(timers.Count(), 0u) << "the timer stops once the program has ended";
}

TEST(ShowFileTest, StoppingEndsWaitingWorkersAndKeepsTheirFiles) {
  ScratchFolder scratch;
  const std::string name = scratch / "kept.doc";
  WriteFile(name, "x");
  // Two workers for the same name with a long first wait are both still waiting when StopAll runs.
  // StopAll must end both without deleting the file.
  TDeleteFileThread::Start(name, {60000, 300});
  TDeleteFileThread::Start(name, {60000, 300});
  EXPECT_EQ(TDeleteFileThread::Running(), 2);
  TDeleteFileThread::StopAll();
  EXPECT_EQ(TDeleteFileThread::Running(), 0);
  EXPECT_TRUE(PathExists(name));
}

}  // namespace
}  // namespace tarq
