// The command path end to end: the real XBRL runtime loaded the way the
// program loads it (its library file beside the program, or its container
// unpacked into memory), every command sent through TtarqXBRLServer.
#include <dlfcn.h>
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
#include "tests/runtime/questionscript.h"
#include "tests/runtime/realruntime.h"

namespace tarq {
namespace {

using testing::TQuestionScript;

enum class TWay { LibraryFile, Container };

constexpr char kModel[] =
    R"(<fastgrid xmlns:dem="http://www.tarq.example/xbrl/demo">)"
    R"(<styles><style id="1" itype="1"/></styles><cells>)"
    R"(<cell row="1" col="2" style="1" concept="dem:CompanyName" period="@date" pt="instant"/>)"
    R"(</cells></fastgrid>)";

std::string Instance(const std::string& name) {
  return R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" )"
         R"(xmlns:dem="http://www.tarq.example/xbrl/demo">)"
         R"(<xbrli:context id="A1"><xbrli:entity><xbrli:identifier scheme="http://www.cbr.ru">)"
         R"(1027700000001</xbrli:identifier></xbrli:entity><xbrli:period>)"
         R"(<xbrli:instant>2024-12-31</xbrli:instant></xbrli:period></xbrli:context>)"
         R"(<dem:CompanyName contextRef="A1" _addInfo="F1">)" + name +
         "</dem:CompanyName></xbrli:xbrl>";
}

std::string Text(TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), stream.Size());
}

void Fill(TMemoryStream& stream, const std::string& text) {
  stream.Clear();
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

bool Holds(const TStringList& list, const std::string& line) { return list.IndexOf(line) >= 0; }

bool HoldsPart(const TStringList& list, const std::string& part) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i].find(part) != std::string::npos) return true;
  return false;
}

class RuntimeEndToEnd : public ::testing::TestWithParam<TWay> {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeLib().Module, nullptr);
    if (testing::RealRuntimeLibrary().empty()) GTEST_SKIP() << "this build has no XBRL runtime";
    const std::string program = folders_ / "program";
    ASSERT_EQ(mkdir(program.c_str(), 0700), 0);
    if (GetParam() == TWay::LibraryFile) {
      testing::WriteFile(program + "/tarqXBRLRuntime.so",
                         testing::ReadFile(testing::RealRuntimeLibrary()).value_or(""));
    } else {
      testing::WriteFile(program + "/tarqXBRLRuntime_32", testing::RealRuntimeContainer());
    }
    TRuntimeLoadOptions options;
    options.ProgramFile = program + "/tarqReports";
    options.PayloadFolder = "";
    ASSERT_EQ(LoadRuntime(options), "");
    ASSERT_EQ(RuntimeLib().LoadedByPlatform, GetParam() == TWay::LibraryFile);

    backups_ = folders_ / "backups";
    testing::WriteFile(BackupSettingsFileName(), "[backups]\npath=" + backups_ + "\ninterval=3\n");
    place_ = folders_ / "data/1027700000001/2024-12-31/rep/data.xbrldb";
    server_ = std::make_unique<TtarqXBRLServer>();
  }
  void TearDown() override {
    server_.reset();
    UnloadRuntime();
  }

  // A data file that exists: instance information creates it.
  void MakePlace() { ASSERT_TRUE(server_->SetInstanceInfo("general", "version", "1", place_)); }
  std::string FileOfPlace(const std::string& name) const {
    return ExtractFilePath(place_) + name;
  }

  testing::TClientFolders folders_;
  std::string backups_;
  std::string place_;
  std::unique_ptr<TtarqXBRLServer> server_;
};

TEST_P(RuntimeEndToEnd, ModelsAndFacts) {
  TtarqXBRLServer& s = *server_;
  std::string id = "old";
  ASSERT_TRUE(s.GetModelId(id, "F1", "1.0", place_));
  EXPECT_EQ(id, "");
  TStringList variables;
  variables.Add("refPeriodEnd=2024-12-31");
  TMemoryStream model;
  Fill(model, kModel);
  ASSERT_TRUE(s.PutModelStream(id, "F1", "1.0", variables, model, place_));
  EXPECT_NE(id, "");
  std::string again;
  ASSERT_TRUE(s.GetModelId(again, "F1", "1.0", place_));
  EXPECT_EQ(again, id);

  // A save: the start, then its one and last block.
  int32_t token = 0;
  ASSERT_TRUE(s.DeleteModelFacts(token, "F1", nullptr, false, place_));
  EXPECT_NE(token, 0);
  TMemoryStream block;
  Fill(block, Instance("ООО Ромашка"));
  ASSERT_TRUE(s.PutModelFacts("F1", block, token, true, place_));
  TMemoryStream xbrl;
  ASSERT_TRUE(s.GetXbrl(xbrl, "F1", nullptr, place_));
  EXPECT_NE(Text(xbrl).find("ООО Ромашка"), std::string::npos) << Text(xbrl);

  // The whole place replaced by another instance.
  Fill(block, Instance("ООО Лютик"));
  ASSERT_TRUE(s.PutXbrl("", block, nullptr, place_));
  ASSERT_TRUE(s.GetXbrl(xbrl, "F1", nullptr, place_));
  EXPECT_NE(Text(xbrl).find("ООО Лютик"), std::string::npos) << Text(xbrl);
  EXPECT_EQ(Text(xbrl).find("ООО Ромашка"), std::string::npos);

  // Facts of a concept, and the same facts written back.
  TMemoryStream facts, noContext;
  ASSERT_TRUE(s.GetFacts(facts, false, noContext, "dem:CompanyName", place_));
  EXPECT_NE(Text(facts).find("ООО Лютик"), std::string::npos);
  ASSERT_TRUE(s.SetFacts(facts, place_));
  TStringList lines;
  ASSERT_TRUE(s.GetLogs(lines, 0x20, 0, place_));
  EXPECT_TRUE(HoldsPart(lines, "Сохранены данные модели F1")) << lines.Text();
  EXPECT_TRUE(s.ReleaseInstance(place_));
}

TEST_P(RuntimeEndToEnd, InstanceInformationAndLocks) {
  TtarqXBRLServer& s = *server_;
  ASSERT_TRUE(s.SetInstanceInfo("F1", "user", "joe", place_));
  ASSERT_TRUE(s.SetInstanceInfo("F1", "comments", "Проверено", place_));
  TStringList infos;
  ASSERT_TRUE(s.GetInstanceInfos(infos, "user,comments", place_));
  EXPECT_TRUE(Holds(infos, "F1=joe\tПроверено")) << infos.Text();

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
  TtarqXBRLServer& s = *server_;
  MakePlace();
  const std::string file = FileOfPlace("report.txt");
  TMemoryStream content;
  Fill(content, "Отчёт\r\n" + std::string(70000, 'x'));
  ASSERT_TRUE(s.PutStream(content, file));
  bool exists = false;
  ASSERT_TRUE(s.FileExists(exists, file));
  EXPECT_TRUE(exists);
  TDateTime date = 0;
  int32_t size = 0;
  ASSERT_TRUE(s.FileAttributes(date, size, file));
  EXPECT_GT(date, 40000);
  EXPECT_EQ(size, content.Size());
  TMemoryStream back;
  ASSERT_TRUE(s.GetStream(back, file));
  EXPECT_TRUE(Text(back) == Text(content));

  std::string fetched;
  ASSERT_TRUE(s.GetStreamToFile(fetched, "", file));
  EXPECT_TRUE(fetched.ends_with(".txt"));
  EXPECT_TRUE(testing::ReadFile(fetched) == Text(content));
  const std::string local = folders_ / "local.bin";
  testing::WriteFile(local, "local bytes");
  ASSERT_TRUE(s.PutFile(local, FileOfPlace("copy.bin")));
  ASSERT_TRUE(s.GetStream(back, FileOfPlace("copy.bin")));
  EXPECT_EQ(Text(back), "local bytes");

  ASSERT_TRUE(s.DeleteFile(file));
  ASSERT_TRUE(s.FileExists(exists, file));
  EXPECT_FALSE(exists);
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
  ASSERT_TRUE(s.GetBackupToFile(archive, "", names[0], place_));
  EXPECT_TRUE(archive.ends_with(".zip"));
  EXPECT_TRUE(testing::ReadFile(archive).value_or("").starts_with("PK"));
  TMemoryStream zip;
  zip.LoadFromFile(archive);
  ASSERT_TRUE(s.PutBackup("", zip, place_));
  ASSERT_TRUE(s.RestoreBackup(names[0], false, place_));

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
  std::string version, platform;
  ASSERT_TRUE(s.GetRuntimeInformation(version, platform, place_));
  EXPECT_FALSE(version.empty());
  EXPECT_EQ(platform, "LINUX64");
  TMemoryStream container;
  Fill(container, "not to be run");
  EXPECT_TRUE(s.UpgradeRuntime("99.0", container, place_));

  bool actual = true;
  ASSERT_TRUE(s.IsPbcActual(actual, "demo.lib", "1.0", place_));
  EXPECT_FALSE(actual);
  TMemoryStream library;
  Fill(library, "library text");
  ASSERT_TRUE(s.UpgradePbc("demo.lib", "1.0", library, place_));
  ASSERT_TRUE(s.IsPbcActual(actual, "demo.lib", "1.0", place_));
  EXPECT_TRUE(actual);
  ASSERT_TRUE(s.IsPbcActual(actual, "demo.lib", "1.1", place_));
  EXPECT_FALSE(actual);
}

// Calculation, tests, validation and the model's periods and members, which
// this runtime may not know yet: whatever it answers reaches the caller, as
// an answer or as the runtime's own error after the question.
TEST_P(RuntimeEndToEnd, CalculationAndTestCommandsReachTheRuntime) {
  TQuestionScript questions({kIdNo});
  TtarqXBRLServer& s = *server_;
  MakePlace();
  TMemoryStream a, b, c;
  TStringList list;
  std::string text, text2;
  int32_t n1 = 0, n2 = 0;
  const std::vector<std::pair<const char*, std::function<bool()>>> commands = {
      {"ASSERTION_DETAILS", [&] { return s.AssertionDetails(text, "A1", place_); }},
      {"CONCEPT_LABEL", [&] { return s.ConceptLabel(text, "dem:Revenue", place_); }},
      {"CALCULATE2", [&] { return s.Calculate2(n1, "F1", a, b, 2, place_); }},
      {"CALCULATE3", [&] { return s.Calculate3(n1, "F1", a, b, 2, c, place_); }},
      {"GET_CALC_PROGRESS", [&] { return s.GetCalcProgress(n1, n2, text, a, 1, place_); }},
      {"RUN_CALC_TESTS", [&] { return s.RunCalcTests(n1, a, place_); }},
      {"RUN_CALC_TESTS2", [&] { return s.RunCalcTests2(n1, a, b, place_); }},
      {"GET_CALC_TESTS_PROGRESS", [&] { return s.GetCalcTestsProgress(list, 1, place_); }},
      {"CANCEL_CALC_TESTS", [&] { return s.CancelCalcTests(1, place_); }},
      {"RUN_TESTS", [&] { return s.RunTests(n1, "#A1", 5, 120, "demo.lib", place_); }},
      {"GET_TESTS_PROGRESS", [&] { return s.GetTestsProgress(list, 1, place_); }},
      {"CANCEL_TESTS", [&] { return s.CancelTests(1, place_); }},
      {"VALIDATE", [&] { return s.Validate(list, place_); }},
      {"TEST_FORMULA", [&] { return s.TestFormula(text, "1 gt 0", place_); }},
      {"GET_ROLES", [&] { return s.GetRoles(list, place_); }},
      {"GET_PERIODS", [&] { return s.GetPeriods(list, "F1", list, place_); }},
      {"LIST_TAXIS_MEMBERS", [&] { return s.ListTaxisMembers(list, "dem:Axis", "", list, place_); }},
      {"^GET_OUT_XBRL", [&] { return s.GetOutXbrl(a, nullptr, false, false, "s.xsd", place_); }},
  };
  for (const auto& [name, run] : commands) {
    SCOPED_TRACE(name);
    const size_t asked = questions.Asked().size();
    try {
      EXPECT_TRUE(run());
      EXPECT_EQ(questions.Asked().size(), asked);
    } catch (const EPeerError& e) {
      ASSERT_EQ(questions.Asked().size(), asked + 1);
      EXPECT_EQ("\r\n" + questions.Asked().back().Text,
                e.Message() + "\r\nПрервать работу программы ?");
    }
  }
  EXPECT_FALSE(s.HasFatalError());
}

TEST_P(RuntimeEndToEnd, ErrorsAskAndYesStopsTheServer) {
  TQuestionScript questions({kIdNo, kIdYes});
  TtarqXBRLServer& s = *server_;
  MakePlace();
  const std::string notData = folders_ / "data/notes.txt";
  TStringList locks;
  std::string first;
  try {
    (void)s.GetLocks(locks, notData);
    ADD_FAILURE() << "no exception";
  } catch (const EPeerError& e) {
    first = e.Message();
  }
  ASSERT_EQ(questions.Asked().size(), 1u);
  EXPECT_EQ(questions.Asked()[0].Caption, "Ошибка XBRL-библиотеки");
  EXPECT_EQ("\r\n" + questions.Asked()[0].Text, first + "\r\nПрервать работу программы ?");
  EXPECT_NE(first.find(notData), std::string::npos) << first;
  EXPECT_FALSE(s.HasFatalError());

  // The same error answered Yes.
  EXPECT_THROW(s.GetLocks(locks, notData), ERuntimeAbort);
  EXPECT_EQ("\r\n" + s.FatalError(), first);
  // Nothing more goes out: the lock never reaches the runtime.
  EXPECT_FALSE(s.Lock("$Z", "pc/joe", place_));
  EXPECT_FALSE(s.GetLocks(locks, place_));
  EXPECT_EQ(locks.Count(), 0);
  TtarqXBRLServer fresh;
  ASSERT_TRUE(fresh.GetLocks(locks, place_));
  EXPECT_FALSE(HoldsPart(locks, "$Z"));
  EXPECT_EQ(questions.Asked().size(), 2u);
}

// SQLite of the process, reached the way any other program would hold the
// data file: through its C entries.
class TSqliteHold {
 public:
  explicit TSqliteHold(const std::string& file) {
    library_ = ::dlopen("libsqlite3.so.0", RTLD_NOW);
    if (library_ == nullptr) return;
    open_ = reinterpret_cast<int (*)(const char*, void**)>(::dlsym(library_, "sqlite3_open"));
    exec_ = reinterpret_cast<int (*)(void*, const char*, void*, void*, char**)>(
        ::dlsym(library_, "sqlite3_exec"));
    close_ = reinterpret_cast<int (*)(void*)>(::dlsym(library_, "sqlite3_close"));
    if (open_ == nullptr || exec_ == nullptr || close_ == nullptr) return;
    if (open_(file.c_str(), &db_) != 0) return;
    held_ = exec_(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == 0;
  }
  ~TSqliteHold() {
    if (held_) exec_(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (db_ != nullptr) close_(db_);
    if (library_ != nullptr) ::dlclose(library_);
  }
  bool Held() const { return held_; }

 private:
  void* library_ = nullptr;
  void* db_ = nullptr;
  bool held_ = false;
  int (*open_)(const char*, void**) = nullptr;
  int (*exec_)(void*, const char*, void*, void*, char**) = nullptr;
  int (*close_)(void*) = nullptr;
};

TEST_P(RuntimeEndToEnd, ABusyDataFileAbortsSilently) {
  TQuestionScript questions({kIdYes});
  TtarqXBRLServer& s = *server_;
  MakePlace();
  {
    TSqliteHold hold(place_);
    ASSERT_TRUE(hold.Held());
    try {
      (void)s.SetInstanceInfo("F1", "user", "joe", place_);
      ADD_FAILURE() << "no exception";
    } catch (const ERuntimeAbort& e) {
      EXPECT_TRUE(IsBusyDatabaseText(e.Message())) << e.Message();
    }
  }
  EXPECT_TRUE(questions.Asked().empty());
  EXPECT_FALSE(s.HasFatalError());
  EXPECT_TRUE(s.SetInstanceInfo("F1", "user", "joe", place_));
}

TEST_P(RuntimeEndToEnd, ThreadsSendAtOnce) {
  TQuestionScript questions({kIdNo});
  TtarqXBRLServer& s = *server_;
  MakePlace();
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
  EXPECT_THROW(s.GetLocks(locks, folders_ / "data/notes.txt"), ERuntimeAbort);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(stopped.load(), kThreads);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(s.HasFatalError());
  EXPECT_EQ(questions.Asked().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothWays, RuntimeEndToEnd,
                         ::testing::Values(TWay::LibraryFile, TWay::Container),
                         [](const ::testing::TestParamInfo<TWay>& info) {
                           return info.param == TWay::LibraryFile ? std::string("LibraryFile")
                                                                  : std::string("Container");
                         });

}  // namespace
}  // namespace tarq
