/*
 * Tests the program's entry: picking a batch task from the command-line arguments, the batch run's
 * exit code and message, replacing the process by exec, the restart flag, and the main settings
 * kept per product prefix in a settings store. The module tests run on the real runtime and demo
 * configuration that TProgramEnv prepares, and skip when the build has none. They check that the
 * façade proxy, the height thread and the structure exist while a TProgramModules lives and are
 * gone once it is destroyed, and that restored settings reconnect only once both organisation and
 * period are set.
 */
#include "app/programentry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/exceptions.h"
#include "repgrid/heightthread.h"
#include "runtime/datapath.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"
#include "tests/app/programenv.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;
using testing::TProgramEnv;

// Each case gives the index FindBatchTask should return, -1 meaning no batch mode. The first
// argument whose extension after its last dot is exactly "task" wins: in {"import.Task", "b.task"}
// the first has the wrong case, so index 1 is chosen, and in {"first.task", "second.task"} index 0
// is chosen.
TEST(ProgramEntry, OnlyTheFirstExactTaskExtensionChoosesBatchMode) {
  struct TCase {
    std::vector<std::string> arguments;
    int expected;
  };
  const TCase cases[] = {
      {{}, -1},
      {{"demo"}, -1},
      {{"import.TASK"}, -1},  // the extension compares with case
      {{"import.Task", "b.task"}, 1},
      {{"first.task", "second.task"}, 0},
      {{"archive.task.bak"}, -1},  // the extension is from the last "."
      {{"folder.task/file"}, -1},
      {{"task"}, -1},
      {{".task"}, 0},
  };
  for (const TCase& c : cases) {
    // The arguments joined with spaces label a failing case.
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    EXPECT_EQ(FindBatchTask(c.arguments), c.expected) << shown;
  }
}

TEST(ProgramEntry, BatchModeEntryFailsWithItsExitCode) {
  // With an empty hook the error is expected on standard output, where it is captured. The old
  // hook is put back before the check, so a failed expectation does not leave it cleared for later
  // tests.
  const TMessageHook hook = SetMessageHook({});
  ::testing::internal::CaptureStdout();
  // A task file that does not exist gives exit code 2.
  EXPECT_EQ(RunBatchTask("/tmp/no-such-folder/some.task"), 2);
  const std::string said = ::testing::internal::GetCapturedStdout();
  SetMessageHook(hook);
  EXPECT_EQ(said, "ERROR: Файл задания \"/tmp/no-such-folder/some.task\" не найден\n");
}

TEST(ProgramEntry, ARestartReplacesTheProcessByTheProgramWithItsArguments) {
  // In a child of its own: the exec leaves nothing of the test there.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child execs a shell that exits with its $0, which is "7", so status 7 proves the exec
  // happened. Status 99 would mean ExecProgram returned.
  if (child == 0) {
    ExecProgram("/bin/sh", {"sh", "-c", "exit $0", "7"});
    ::_exit(99);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  // A program that cannot run leaves this process as it was, with the reason.
  EXPECT_NE(ExecProgram("/no/such/program", {"program"}), "");

  // The flag starts false and is reset at the end, so later tests find it cleared.
  EXPECT_FALSE(RestartRequested());
  SetRestartRequested(true);
  EXPECT_TRUE(RestartRequested());
  SetRestartRequested(false);
}

TEST(ProgramEntry, StoredSettingsRoundTripAndDefaults) {
  testing::TClientFolders folders;
  // The store is an INI file in the scratch folders, and each product prefix keeps its own values
  // in it.
  TSettingsStore store(folders / "registry.ini");
  // Nothing stored: no organisation, no period, the default data root.
  TMainSettings empty = ReadMainSettings(store, "demo");
  EXPECT_EQ(empty.Ogrn, "");
  EXPECT_EQ(empty.PeriodCaption, "");
  EXPECT_EQ(empty.DataPath, DefaultDataPath());
  EXPECT_FALSE(empty.UseRuntimeProxy);
  EXPECT_FALSE(empty.NoPages);

  TMainSettings settings;
  settings.Ogrn = "1234567890123";
  settings.PeriodCaption = "2024 год";
  settings.DataPath = "\\\\\\locks.example:6603\\reports";
  settings.NoPages = true;
  WriteMainSettings(store, "demo", settings);
  const TMainSettings read = ReadMainSettings(store, "demo");
  EXPECT_EQ(read.Ogrn, settings.Ogrn);
  EXPECT_EQ(read.PeriodCaption, settings.PeriodCaption);
  EXPECT_EQ(read.DataPath, settings.DataPath);
  EXPECT_TRUE(read.NoPages);
  EXPECT_FALSE(read.UseRuntimeProxy);
  // Booleans are written as the strings "1" and "0" under the prefix's key.
  EXPECT_EQ(store.ReadString("Software\\Morvanel\\xbrlReports\\demo", "noPages"), "1");
  EXPECT_EQ(store.ReadString("Software\\Morvanel\\xbrlReports\\demo", "useRuntimeProxy"), "0");
  // Another product keeps its own values.
  EXPECT_EQ(ReadMainSettings(store, "other").Ogrn, "");
}

class ProgramModules : public ::testing::Test {
 protected:
  // A build without a runtime skips these tests rather than failing them. Prepare throws when a
  // runtime exists but does not load.
  void SetUp() override {
    if (!env_.Prepare()) GTEST_SKIP() << "this build has no XBRL runtime";
  }
  TProgramEnv env_;
};

TEST_F(ProgramModules, StartAndStopInOrder) {
  {
    // The modules live only in this block. Leaving it must clear the façade proxy and the height
    // thread, and after that Structure throws.
    TProgramModules modules(env_.Options());
    EXPECT_EQ(modules.RuntimeError(), "");
    EXPECT_EQ(Structure().GetPrefix(), "demo");
    ASSERT_NE(Proxy(), nullptr);
    // The façade waits for a complete choice before it starts.
    EXPECT_EQ(Proxy()->StartupState(), TStartupState::NotStarted);
    EXPECT_NE(AutoHeightThread(), nullptr);
  }
  EXPECT_EQ(Proxy(), nullptr);
  EXPECT_EQ(AutoHeightThread(), nullptr);
  EXPECT_THROW(Structure(), Exception);
  // A second start in the same process works as the first.
  TProgramModules again(env_.Options());
  EXPECT_EQ(Structure().GetPrefix(), "demo");
}

TEST_F(ProgramModules, AFailedStartLeavesNothingStarted) {
  // A folder without a configuration makes the constructor throw, and nothing it had begun may
  // stay started.
  env_.Options().Runtime.Structure.Arguments = {env_ / "no-configuration"};
  env_.Options().Runtime.Structure.CurrentFolder = env_ / "no-configuration";
  EXPECT_THROW(TProgramModules modules(env_.Options()), Exception);
  EXPECT_EQ(Proxy(), nullptr);
  EXPECT_THROW(Structure(), Exception);
}

TEST_F(ProgramModules, RestoredSettingsReconnectOnceWhenComplete) {
  TProgramModules modules(env_.Options());
  std::atomic<int> changes{0};
  Structure().AddChange([&](TObject*) { ++changes; });

  // An organisation without a period: no reconnect, no façade started.
  TMainSettings partial;
  partial.Ogrn = testing::kDemoOgrn;
  partial.DataPath = env_.DataRoot();
  RestoreSettings(Structure(), partial);
  EXPECT_EQ(changes.load(), 0);
  EXPECT_EQ(Proxy()->StartupState(), TStartupState::NotStarted);

  TMainSettings complete = partial;
  complete.PeriodCaption = testing::kDemoAnnual;
  RestoreSettings(Structure(), complete);
  EXPECT_EQ(changes.load(), 1);
  ASSERT_NE(Proxy(), nullptr);
  // Startup completes in the background. On failure, the structure's status text is printed with
  // the assertion to explain it.
  EXPECT_EQ(Proxy()->WaitForStartup(30s), TStartupState::Ready) << Structure().StatusText();
  EXPECT_EQ(CurrentSettings(Structure()).PeriodCaption, testing::kDemoAnnual);
  EXPECT_EQ(CurrentSettings(Structure()).DataPath, env_.DataRoot());
}

}  // namespace
}  // namespace tarq
