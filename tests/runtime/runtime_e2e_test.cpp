// The command path end to end: the real XBRL runtime loaded the way the
// program loads it (its library file beside the program, or its container
// unpacked into memory), every command sent through TtarqXBRLServer.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/backupsettings.h"
#include "runtime/runtimelib.h"
#include "runtime/xbrlserver.h"
#include "tests/runtime/clientfolders.h"
#include "tests/runtime/e2ecommands.h"
#include "tests/runtime/questionscript.h"
#include "tests/runtime/realruntime.h"

namespace tarq {
namespace {

using testing::Fill;
using testing::Holds;
using testing::HoldsPart;
using testing::Instance;
using testing::Text;
using testing::TQuestionScript;

// LibraryFile places the library beside the program; Container writes the packed container as
// tarqXBRLRuntime_32, which LoadRuntime is expected to load without the platform loader.
enum class TLibraryWay { LibraryFile, Container };

class RuntimeEndToEnd : public ::testing::TestWithParam<TLibraryWay> {
 protected:
  void SetUp() override {
    // No runtime may be loaded when a test starts, or LoadRuntime would not show which way this
    // test's parameter took.
    ASSERT_EQ(RuntimeLib().Module, nullptr);
    if (testing::RealRuntimeLibrary().empty()) GTEST_SKIP() << "this build has no XBRL runtime";
    const std::string program = folders_ / "program";
    // mkdir must succeed, so the program folder is new for each test.
    ASSERT_EQ(mkdir(program.c_str(), 0700), 0);
    if (GetParam() == TLibraryWay::LibraryFile) {
      testing::WriteFile(program + "/tarqXBRLRuntime.so",
                         testing::ReadFile(testing::RealRuntimeLibrary()).value_or(""));
    } else {
      testing::WriteFile(program + "/tarqXBRLRuntime_32", testing::RealRuntimeContainer());
    }
    TRuntimeLoadOptions options;
    options.ProgramFile = program + "/tarqReports";
    options.PayloadFolder = "";
    ASSERT_EQ(LoadRuntime(options), "");
    // LoadedByPlatform must be true exactly for the library-file way.
    ASSERT_EQ(RuntimeLib().LoadedByPlatform, GetParam() == TLibraryWay::LibraryFile);

    backups_ = folders_ / "backups";
    // The backup settings give backups_ as the path and 3 as the interval; the Backups test reads
    // both through the server.
    testing::WriteFile(BackupSettingsFileName(), "[backups]\npath=" + backups_ + "\ninterval=3\n");
    // The data file path is several folders deep and does not exist until MakePlace or a command
    // creates it.
    place_ = folders_ / "data/1027700000001/2024-12-31/rep/data.xbrldb";
    server_ = std::make_unique<TtarqXBRLServer>();
  }
  void TearDown() override {
    // The server is freed before the library is unloaded, the same order RealRuntimeFixture keeps
    // for its façade.
    server_.reset();
    UnloadRuntime();
  }

  // A data file that exists: instance information creates it.
  void MakePlace() { ASSERT_TRUE(server_->SetInstanceInfo("general", "version", "1", place_)); }
  std::string FileOfPlace(const std::string& name) const {
    // ExtractFilePath keeps the trailing separator, so the name lands in the data file's own
    // folder.
    return ExtractFilePath(place_) + name;
  }

  testing::TClientFolders folders_;
  std::string backups_;
  std::string place_;
  std::unique_ptr<TtarqXBRLServer> server_;
};

TEST_P(RuntimeEndToEnd, ModelsAndFacts) {
  TtarqXBRLServer& s = *server_;
  ASSERT_NO_FATAL_FAILURE(testing::ExpectModelAndSave(s, place_, "ООО Ромашка"));

  // The whole place replaced by another instance.
  TMemoryStream block, xbrl;
  Fill(block, Instance("ООО Лютик"));
  // An empty first argument puts the block in place of the whole instance, so the earlier company
  // name must be gone afterwards.
  ASSERT_TRUE(s.PutXbrl("", block, nullptr, place_));
  ASSERT_TRUE(s.GetXbrl(xbrl, "F1", nullptr, place_));
  EXPECT_NE(Text(xbrl).find("ООО Лютик"), std::string::npos) << Text(xbrl);
  EXPECT_EQ(Text(xbrl).find("ООО Ромашка"), std::string::npos);

  // Facts of a concept, and the same facts written back.
  ASSERT_NO_FATAL_FAILURE(
      testing::ExpectFactsWrittenBack(s, place_, "ООО Лютик", "Сохранены данные модели F1"));
  EXPECT_TRUE(s.ReleaseInstance(place_));
}

TEST_P(RuntimeEndToEnd, InstanceInformationAndLocks) {
  TtarqXBRLServer& s = *server_;
  ASSERT_TRUE(s.SetInstanceInfo("F1", "user", "joe", place_));
  ASSERT_TRUE(s.SetInstanceInfo("F1", "comments", "Проверено", place_));
  TStringList infos;
  ASSERT_TRUE(s.GetInstanceInfos(infos, "user,comments", place_));
  EXPECT_TRUE(Holds(infos, "F1=joe\tПроверено")) << infos.Text();

  // Several lock names are tab-separated; GetLocks lists each as name=owner.
  ASSERT_TRUE(s.Lock("$F1\t$F2", "pc/joe", place_));
  TStringList locks;
  ASSERT_TRUE(s.GetLocks(locks, place_));
  EXPECT_TRUE(Holds(locks, "$F1=pc/joe")) << locks.Text();
  EXPECT_TRUE(Holds(locks, "$F2=pc/joe")) << locks.Text();
  ASSERT_TRUE(s.Unlock("$F1\t$F2", place_));
  ASSERT_TRUE(s.GetLocks(locks, place_));
  EXPECT_FALSE(HoldsPart(locks, "$F1")) << locks.Text();
  EXPECT_FALSE(HoldsPart(locks, "$F2")) << locks.Text();
}

TEST_P(RuntimeEndToEnd, FilesOfAPlace) {
  MakePlace();
  testing::ExpectFileRoundTrips(
      *server_, [&](const std::string& name) { return FileOfPlace(name); }, folders_ / "local.bin");
}

TEST_P(RuntimeEndToEnd, Backups) {
  TtarqXBRLServer& s = *server_;
  MakePlace();
  std::string folder;
  ASSERT_TRUE(s.GetBackupPath(folder, place_));
  EXPECT_EQ(folder, backups_);
  ASSERT_TRUE(s.ForceBackup(place_));
  TStringList names;
  ASSERT_TRUE(s.GetBackups(names, place_));
  ASSERT_GE(names.Count(), 1);
  std::string archive;
  // The archive must be a zip file, which starts with "PK".
  ASSERT_TRUE(s.GetBackupToFile(archive, "", names[0], place_));
  EXPECT_TRUE(archive.ends_with(".zip"));
  EXPECT_TRUE(testing::ReadFile(archive).value_or("").starts_with("PK"));
  TMemoryStream zip;
  zip.LoadFromFile(archive);
  // The archive goes back in before the restore, and the restore then uses the first name from the
  // list.
  ASSERT_TRUE(s.PutBackup("", zip, place_));
  ASSERT_TRUE(s.RestoreBackup(names[0], false, place_));

  // 30 replaces the interval of 3 from the settings file.
  ASSERT_TRUE(s.SetBackupInterval(30, place_));
  int32_t minutes = 0;
  ASSERT_TRUE(s.GetBackupInterval(minutes, place_));
  EXPECT_EQ(minutes, 30);
  ASSERT_TRUE(s.SetBackupPath(folders_ / "other backups", place_));
  ASSERT_TRUE(s.GetBackupPath(folder, place_));
  EXPECT_EQ(folder, folders_ / "other backups");
}

TEST_P(RuntimeEndToEnd, RuntimeAndTaxonomyLibrary) {
  TtarqXBRLServer& s = *server_;
  testing::ExpectRuntimeAndLibrary(s, place_);
  std::string version, platform;
  ASSERT_TRUE(s.GetRuntimeInformation(version, platform, place_));
  EXPECT_EQ(platform, "LINUX64");
}

// Calculation, tests, validation and the model's periods and members, which
// this runtime may not know yet: whatever it answers reaches the caller, as
// an answer or as the runtime's own error after the question.
TEST_P(RuntimeEndToEnd, CalculationAndTestCommandsReachTheRuntime) {
  // TQuestionScript repeats its last answer, so every question here is answered No.
  TQuestionScript questions({kIdNo});
  MakePlace();
  testing::ExpectJobCommandsReachTheRuntime(*server_, questions, place_);
}

TEST_P(RuntimeEndToEnd, ErrorsAskAndYesStopsTheServer) {
  // The helper's error is answered No; the same error asked a second time is answered Yes.
  TQuestionScript questions({kIdNo, kIdYes});
  TtarqXBRLServer& s = *server_;
  MakePlace();
  const std::string notData = folders_ / "data/notes.txt";
  std::string first;
  ASSERT_NO_FATAL_FAILURE(testing::ExpectRuntimeErrorAsked(s, questions, notData, first));
  EXPECT_FALSE(s.HasFatalError());

  // The same error answered Yes.
  TStringList locks;
  // Yes turns the error into ERuntimeAbort, and FatalError keeps the first error's text without
  // its leading CRLF.
  EXPECT_THROW(s.GetLocks(locks, notData), ERuntimeAbort);
  EXPECT_EQ("\r\n" + s.FatalError(), first);
  // Nothing more goes out: the lock never reaches the runtime.
  EXPECT_FALSE(s.Lock("$Z", "pc/joe", place_));
  EXPECT_FALSE(s.GetLocks(locks, place_));
  EXPECT_EQ(locks.Count(), 0);
  // A new server on the same runtime shows that the lock sent after the fatal state was never
  // stored.
  TtarqXBRLServer fresh;
  ASSERT_TRUE(fresh.GetLocks(locks, place_));
  EXPECT_FALSE(HoldsPart(locks, "$Z"));
  EXPECT_EQ(questions.Asked().size(), 2u);
}

TEST_P(RuntimeEndToEnd, ABusyDataFileAbortsSilently) {
  TQuestionScript questions({kIdYes});
  MakePlace();
  testing::ExpectBusyDataFileAbortsSilently(*server_, questions, place_);
}

TEST_P(RuntimeEndToEnd, ThreadsSendAtOnce) {
  TQuestionScript questions({kIdNo});
  TtarqXBRLServer& s = *server_;
  MakePlace();
  // Six threads with ten rounds each; each thread writes a different size, 40000 + t * 1000 bytes
  // of its own letter, so contents mixed between threads would fail the comparison.
  constexpr int kThreads = 6;
  constexpr int kRounds = 10;
  std::atomic<int> failures{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string name = "T" + IntToStr(t);
      for (int round = 0; round < kRounds; ++round) {
        try {
          TMemoryStream content, back;
          Fill(content, name + ":" + IntToStr(round) + std::string(40000 + t * 1000, 'a' + t));
          const std::string file = FileOfPlace(name + ".bin");
          if (!s.PutStream(content, file) || !s.GetStream(back, file) || Text(back) != Text(content))
            ++failures;
          if (!s.SetInstanceInfo(name, "user", "u" + IntToStr(round), place_)) ++failures;
          if (!s.Lock("$" + name, "pc/" + name, place_)) ++failures;
        } catch (const std::exception& e) {
          ADD_FAILURE() << name << ": " << e.what();
          ++failures;
        }
      }
    });
  }
  // One more thread whose commands all fail: its errors stay its own.
  threads.emplace_back([&] {
    TStringList locks;
    for (int round = 0; round < kRounds; ++round) {
      try {
        (void)s.GetLocks(locks, folders_ / "data/notes.txt");
      } catch (const EPeerError&) {
        ++refused;
      }
    }
  });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(refused.load(), kRounds);
  EXPECT_FALSE(s.HasFatalError());

  TStringList infos, locks;
  ASSERT_TRUE(s.GetInstanceInfos(infos, "user", place_));
  ASSERT_TRUE(s.GetLocks(locks, place_));
  for (int t = 0; t < kThreads; ++t) {
    const std::string name = "T" + IntToStr(t);
    // The last round of each thread wins, so each holds u9.
    EXPECT_TRUE(Holds(infos, name + "=u" + IntToStr(kRounds - 1))) << infos.Text();
    EXPECT_TRUE(Holds(locks, "$" + name + "=pc/" + name)) << locks.Text();
  }
}

// "Yes" in one thread stops the commands of every thread: each ends with a
// command that did not run, never with an exception.
TEST_P(RuntimeEndToEnd, TheFatalStateStopsEveryThread) {
  TQuestionScript questions({kIdYes});
  TtarqXBRLServer& s = *server_;
  MakePlace();
  constexpr int kThreads = 4;
  std::atomic<int> running{0};
  std::atomic<int> stopped{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      bool counted = false;
      try {
        TStringList locks;
        while (std::chrono::steady_clock::now() < deadline) {
          if (!s.GetLocks(locks, place_)) {
            ++stopped;
            break;
          }
          if (!counted) {
            counted = true;
            ++running;
          }
        }
      } catch (const std::exception&) {
        ++failures;
      }
    });
  }
  while (running.load() < kThreads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  TStringList locks;
  // Yes on this error aborts it; afterwards each worker's GetLocks returns false and the worker
  // counts itself stopped.
  EXPECT_THROW(s.GetLocks(locks, folders_ / "data/notes.txt"), ERuntimeAbort);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(stopped.load(), kThreads);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(s.HasFatalError());
  // Four threads stop, but only the one error is asked about.
  EXPECT_EQ(questions.Asked().size(), 1u);
}

// Every test runs once per way of loading the runtime, under the names LibraryFile and Container.
INSTANTIATE_TEST_SUITE_P(BothWays, RuntimeEndToEnd,
                         ::testing::Values(TLibraryWay::LibraryFile, TLibraryWay::Container),
                         [](const ::testing::TestParamInfo<TLibraryWay>& info) {
                           return info.param == TLibraryWay::LibraryFile ? std::string("LibraryFile")
                                                                  : std::string("Container");
                         });

}  // namespace
}  // namespace tarq
