// The demo's task file run by the real tarqReports, carrying the demo as its
// payload as ./run.sh builds it, with no display: its exit code, its console
// and log lines, and afterwards the facts and files of the data place, read
// through the real runtime in this process. And the windowed program on the
// offscreen platform, ended by SIGTERM.
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/programentry.h"
#include "core/appfolders.h"
#include "core/context.h"
#include "core/fact.h"
#include "core/instance.h"
#include "core/payloadwriter.h"
#include "editor/editform.h"
#include "platform/codepage.h"
#include "platform/settingsstore.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/datapath.h"
#include "runtime/facade.h"
#include "runtime/structure.h"
#include "tests/app/programcopy.h"
#include "tests/app/programenv.h"
#include "tests/editor/demotext.h"
#include "tests/platform/answershapes.h"
#include "tests/editor/instancefacts.h"

extern "C" char** environ;

namespace tarq {
namespace {

using namespace std::chrono_literals;
using testing::TProgramEnv;

std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class BatchProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!env_.Prepare()) GTEST_SKIP() << "this build has no XBRL runtime";
    home_ = env_ / "home";
    std::filesystem::create_directories(home_);
    // The program as ./run.sh makes it: the demo as its payload, the runtime
    // library beside it.
    const std::string folder = env_ / "release";
    program_ = testing::CopyProgram(TARQ_PROGRAM, folder);
    AppendPayload(program_, "0123456789abcdef0123456789abcdef", testing::DemoFolder());
  }

  // Runs the program with arguments; its exit code.
  int RunProgram(const std::vector<std::string>& arguments) {
    const pid_t pid = Spawn(arguments, {});
    return pid > 0 ? Wait(pid) : -1;
  }

  // Starts the program with arguments and the variables added to the
  // test's own, which they replace where they share a name (without a
  // display, a platform, a home or XDG folders: the scratch home stands in);
  // its process id, or -1. Its console and errors go to the files
  // <streams>out.txt and <streams>err.txt.
  pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& added,
              const std::string& streams = "std") {
    const auto nameOf = [](const std::string& variable) { return variable.substr(0, variable.find('=')); };
    std::set<std::string> addedNames;
    for (const std::string& variable : added) addedNames.insert(nameOf(variable));
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string text = *variable;
      const std::string name = nameOf(text);
      // No display to reach, nor a platform asked for.
      if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" ||
          name == "HOME" || name.rfind("XDG_", 0) == 0 || addedNames.contains(name))
        continue;
      variables.push_back(text);
    }
    variables.push_back("HOME=" + home_);
    variables.push_back("XDG_CONFIG_HOME=" + home_ + "/.config");
    variables.push_back("XDG_DATA_HOME=" + home_ + "/.local/share");
    variables.insert(variables.end(), added.begin(), added.end());
    std::vector<std::string> args = {program_};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = env_ / (streams + "out.txt");
    const std::string err = env_ / (streams + "err.txt");
    if (consolePipe_ >= 0) {
      // Both streams into one pipe, as "task 2>&1 | tee out" gives them.
      posix_spawn_file_actions_adddup2(&actions, consolePipe_, 1);
      posix_spawn_file_actions_adddup2(&actions, consolePipe_, 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, out.c_str(),
                                       O_WRONLY | O_CREAT | (appendConsole_ ? O_APPEND : O_TRUNC), 0644);
      posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 0, input_.c_str(), O_RDONLY, 0);
    // Handed on as fd 3, as "flock run.log tarqReports task" hands on the
    // descriptor it locked.
    if (handed_ >= 0) posix_spawn_file_actions_adddup2(&actions, handed_, 3);
    // Nothing else of the test's, as a shell starts it.
    posix_spawn_file_actions_addclosefrom_np(&actions, handed_ >= 0 ? 4 : 3);
    // The stop signals as a terminal gives them, whatever the test's own
    // start left ignored or blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, program_.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
  }

  // The variables that preload the typing driver into the program, with
  // those the driver reads. A program built with AddressSanitizer checks that
  // the sanitizer's library comes first among those it starts with; the
  // driver comes before it, which is harmless (it replaces no allocation
  // function), so that check is off.
  static std::vector<std::string> TypingDriver(std::vector<std::string> variables) {
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    variables.push_back(std::string("LD_PRELOAD=") + TARQ_TYPING_DRIVER);
    variables.push_back(std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
                        ":verify_asan_link_order=0");
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    return variables;
  }

  // Waits for the program (killing it after timeout); its exit code, or 128
  // and the signal that ended it. The console and error texts are read.
  int Wait(pid_t pid, std::chrono::seconds timeout = std::chrono::seconds(600), const std::string& streams = "std") {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
    console_ = ReadText(env_ / (streams + "out.txt"));
    errors_ = ReadText(env_ / (streams + "err.txt"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The modules made, the demo's year on the data root connected.
  void ConnectToDemoYear() {
    TMainSettings settings;
    settings.Ogrn = testing::kDemoOgrn;
    settings.PeriodCaption = testing::kDemoAnnual;
    settings.DataPath = home_ + "/xbrl-reps";
    RestoreSettings(Structure(), settings);
    EXPECT_EQ(Proxy()->WaitForStartup(30s), TStartupState::Ready) << Structure().StatusText();
  }

  // The facts of every model of the demo's year on the data root.
  std::set<std::string> StoredFacts(const std::vector<std::string>& models) {
    TProgramModules modules(env_.Options());
    ConnectToDemoYear();
    std::set<std::string> facts;
    for (const std::string& model : models) {
      TInstance instance;
      Proxy()->GetXbrl(model, instance, 0, nullptr);
      const std::set<std::string> some = test::FactLines(instance);
      facts.insert(some.begin(), some.end());
    }
    // Asked of the store: the façade's copy of the table is filled by its
    // refresh, which may not have run yet.
    attachments_ = Proxy()->ReadInstanceInfo("attachments", "files");
    dataFolder_ = ExtractFilePath(Structure().GetDataFileName());
    return facts;
  }

  // The store of the demo's year on the scratch home's data root as the
  // program names it, made or not.
  std::string DemoYearStore() {
    TProgramModules modules(env_.Options());
    const TStructure& configuration = Structure();
    return PlaceDataFile(home_ + "/xbrl-reps", testing::kDemoOgrn, configuration.GetPeriodValue(testing::kDemoAnnual),
                         configuration.GetKind(testing::kDemoAnnual));
  }

  // Whether the file begins as an SQLite database does.
  static bool IsDatabase(const std::string& file) {
    return ReadText(file).substr(0, 16) == std::string("SQLite format 3\0", 16);
  }

  // A task file in the scratch folder: the root with its attributes around
  // body.
  std::string WriteTask(const std::string& name, const std::string& body, const std::string& rootAttributes = {}) {
    const std::string file = env_ / name;
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tarqXBRLReportTaskFile " << rootAttributes
                        << ">\n" << body << "\n</tarqXBRLReportTaskFile>\n";
    return file;
  }

  static std::string DemoSettings() {
    return "<settings dataPath=\"~/xbrl-reps\" ogrn=\"1234567890123\" period=\"2024-12-31\"/>";
  }

  // The demo's XBRL file with a mark the preloaded hold waits at: the run
  // that reads it is held there once the models it goes into are locked.
  std::string HeldXbrlFile() {
    return Marked(ReadText(testing::DemoFolder() + "/data/demo-2024.xbrl"), env_ / "held.xbrl");
  }

  // text with the hold's mark after its first line, written as file.
  static std::string Marked(std::string text, const std::string& file) {
    text.insert(text.find('\n') + 1, std::string("<!-- ") + kHoldMark + " -->\n");
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

  // Starts the program on task with the hold preloaded and waits until it
  // is held; its process id, or -1 (with a failure). nth: which reading of
  // a marked text is held.
  pid_t StartHeld(const std::string& task, const std::string& streams, int nth = 1) {
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    std::filesystem::remove(env_ / "held.txt");
    std::filesystem::remove(env_ / "go.txt");
    const pid_t pid = Spawn({task},
                            {std::string("LD_PRELOAD=") + TARQ_PARSE_STALL,
                             std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
                                 ":verify_asan_link_order=0",
                             std::string("TARQ_STALL_MARK=") + kHoldMark, "TARQ_STALL_AT=" + (env_ / "held.txt"),
                             "TARQ_STALL_GO=" + (env_ / "go.txt"), "TARQ_STALL_NTH=" + std::to_string(nth)},
                            streams);
    if (pid <= 0) {
      ADD_FAILURE() << "the program did not start";
      return -1;
    }
    // The program takes seconds to reach the file; it is held for as long as
    // the test wants once it has.
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    while (ReadText(env_ / "held.txt").empty() && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ADD_FAILURE() << "the run ended before it was held: " << ReadText(env_ / (streams + "out.txt"));
        return -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    if (ReadText(env_ / "held.txt").empty()) {
      ADD_FAILURE() << "the run was never held";
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return -1;
    }
    return pid;
  }

  // Lets the held run go on.
  void Release() { std::ofstream(env_ / "go.txt") << "go"; }

  // Waits until the program has written its first console line (it takes
  // seconds to start) or has ended.
  void WaitForConsole(pid_t pid, const std::string& streams) {
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    while (ReadText(env_ / (streams + "out.txt")).empty() && std::chrono::steady_clock::now() < deadline) {
      std::error_code error;
      if (!std::filesystem::exists("/proc/" + std::to_string(pid) + "/cmdline", error)) return;
      std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
      std::string pidText, name, state;
      status >> pidText >> name >> state;
      if (state == "Z") return;
      std::this_thread::sleep_for(20ms);
    }
  }

  // Runs task held as StartHeld holds it, sends signal there and lets the
  // run go on once the signal is taken; the exit code, or -1 (with a
  // failure) when the run was never held.
  int StopHeld(const std::string& task, const std::string& streams, int signal, int nth = 1) {
    const pid_t pid = StartHeld(task, streams, nth);
    if (pid <= 0) return -1;
    EXPECT_EQ(::kill(pid, signal), 0);
    WaitUntilTaken(pid, signal);
    Release();
    return Wait(pid, 120s, streams);
  }

  // Waits until a signal sent to the process has been taken by one of its
  // threads (it is no longer pending for the process), or the process has
  // ended.
  static void WaitUntilTaken(pid_t pid, int signal) {
    const unsigned long long bit = 1ull << (signal - 1);
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream status("/proc/" + std::to_string(pid) + "/status");
      std::string line;
      unsigned long long pending = 0;
      bool alive = false;
      while (std::getline(status, line)) {
        if (line.starts_with("State:")) alive = line.find_first_of("ZX", 6) == std::string::npos;
        if (line.starts_with("ShdPnd:")) pending = std::stoull(line.substr(7), nullptr, 16);
      }
      if (!alive || (pending & bit) == 0) return;
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "the signal " << signal << " was never taken";
  }

  static std::vector<std::string> Lines(const std::string& text) {
    TStringList list;
    list.SetText(text);
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
    return lines;
  }

  std::set<std::string> DemoFileFacts() {
    TInstance file;
    TFileStream stream(testing::DemoFolder() + "/data/demo-2024.xbrl", fmOpenRead);
    EXPECT_TRUE(file.LoadFromStream(stream, 0).empty());
    return test::FactLines(file);
  }

  static constexpr char kHoldMark[] = "tarq-hold-here";

  TProgramEnv env_;
  std::string home_;
  std::string program_;
  // The write end of a pipe that Spawn gives the program as its standard
  // output and error, when not -1.
  int consolePipe_ = -1;
  // The program's standard input; its standard output is added to rather
  // than started afresh ("task >> out.txt") when appendConsole_.
  std::string input_ = "/dev/null";
  bool appendConsole_ = false;
  // A descriptor of the test's (not 3) that the program gets as its fd 3,
  // when not -1.
  int handed_ = -1;
  std::string console_;
  std::string errors_;
  std::string attachments_;
  std::string dataFolder_;
};

TEST_F(BatchProgram, TheDemoTaskRunsWithoutADisplay) {
  const std::string task = testing::DemoFolder() + "/demo.task";
  ASSERT_EQ(RunProgram({task}), 0) << console_ << errors_;
  const std::string source = "data/demo-2024.xbrl";
  // Batch mode's own lines, in order; the import runner's come between.
  const std::vector<std::string> own = {
      "Выполнение задания: \"" + task + "\"",
      "Загрузка годовой отчетности за 2024 год",
      "Импорт из текстового файла \"import/pnl.txt\" начат",
      "Со строки 1 выбрана модель: PNL",
      "Импорт из текстового файла закончен",
      "Импорт из файла Excel \"import/accounts.xls\" начат",
      "Файл открыт: accounts.xls",
      "Импорт из файла Excel завершен",
      "Начало импорта из файла \"" + source + "\" моделей (*)",
      "Импорт из файла \"" + source + "\" завершен",
      "Начало импорта из файла \"" + source + "\" моделей (RCV)",
      "Импорт из файла \"" + source + "\" завершен",
      "Начало пересчета модели \"FIN\"",
      "Пересчет модели завершен",
      "Начало удаления нулевых числовых показателей в модели \"FIN\"",
      "Нулевые числовые показатели в модели удалены",
      "Задание выполнено",
  };
  TStringList lines;
  lines.SetText(console_);
  size_t next = 0;
  std::string log;
  for (int i = 0; i < lines.Count(); ++i) {
    EXPECT_NE(lines[i].rfind("ERROR", 0), 0u) << lines[i];
    EXPECT_NE(lines[i].rfind("WARNING", 0), 0u) << lines[i];
    if (next < own.size() && lines[i] == own[next]) ++next;
    log += lines[i] + "\r\n";
  }
  EXPECT_EQ(next, own.size()) << console_;
  EXPECT_EQ(ReadText(home_ + "/xbrl-reps/demo-task.log"), log);

  // The debtors are the file's; the accounts keep the imported values, gain
  // the file's others, are recalculated and lose their zero amount; the
  // income statement keeps the text file's values and gains the file's
  // others.
  TInstance file;
  TFileStream stream(testing::DemoFolder() + "/data/demo-2024.xbrl", fmOpenRead);
  ASSERT_TRUE(file.LoadFromStream(stream, 0).empty());
  const auto debtorsOf = [](const std::set<std::string>& facts) {
    std::set<std::string> debtors;
    for (const std::string& fact : facts)
      if (fact.find("dem:CounterpartyAxis=") != std::string::npos) debtors.insert(fact);
    return debtors;
  };
  const std::set<std::string> debtors = debtorsOf(test::FactLines(file));
  ASSERT_EQ(debtors.size(), 6u);
  EXPECT_EQ(debtorsOf(StoredFacts({"RCV"})), debtors);
  const auto has = [](const std::set<std::string>& facts, const std::string& head, const std::string& tail) {
    return std::count_if(facts.begin(), facts.end(), [&](const std::string& fact) {
      return fact.rfind(head, 0) == 0 && fact.size() >= tail.size() &&
             fact.compare(fact.size() - tail.size(), tail.size(), tail) == 0;
    });
  };
  const std::set<std::string> accounts = StoredFacts({"BAL"});
  EXPECT_EQ(accounts.size(), 19u);
  EXPECT_EQ(has(accounts, "dem:Cash | \t31.12.2023", " | 50"), 1);
  EXPECT_EQ(has(accounts, "dem:Cash | \t31.12.2024", " | 700"), 1);
  EXPECT_EQ(has(accounts, "dem:TotalAssets | \t31.12.2023", " | 3350"), 1);
  EXPECT_EQ(has(accounts, "dem:NoncurrentLiabilities | \t31.12.2023", ""), 0);
  EXPECT_EQ(has(accounts, "", " | 0"), 0);
  const std::set<std::string> results = StoredFacts({"PNL"});
  EXPECT_EQ(results.size(), 14u);
  EXPECT_EQ(has(results, "dem:Revenue | ", " | 5000"), 1);
  EXPECT_EQ(has(results, "dem:Revenue | ", " | 12000"), 0);
  // One file attached to the set stays; the other was removed again.
  EXPECT_EQ(attachments_, "notes.txt");
  EXPECT_EQ(ReadText(dataFolder_ + "notes.txt"), ReadText(testing::DemoFolder() + "/data/notes.txt"));
  EXPECT_FALSE(std::filesystem::exists(dataFolder_ + "draft.txt"));
}

TEST_F(BatchProgram, ATaskImportingTheDemoXbrlFileTransfersEveryFact) {
  const std::string task = env_ / "xbrl.task";
  std::ofstream(task) << "<tarqXBRLReportTaskFile>"
                         "<settings dataPath=\"~/xbrl-reps\" ogrn=\"1234567890123\" period=\"2024-12-31\"/>"
                         "<importXBRL source=\"" << testing::DemoFolder() << "/data/demo-2024.xbrl\" mode=\"copy\"/>"
                         "</tarqXBRLReportTaskFile>";
  ASSERT_EQ(RunProgram({task}), 0) << console_ << errors_;
  TInstance file;
  TFileStream stream(testing::DemoFolder() + "/data/demo-2024.xbrl", fmOpenRead);
  ASSERT_TRUE(file.LoadFromStream(stream, 0).empty());
  const std::set<std::string> expected = test::FactLines(file);
  ASSERT_EQ(expected.size(), 40u);
  EXPECT_EQ(StoredFacts({"BAL", "PNL", "RCV"}), expected);
}

// A scheduled copy runs again on the same place: every fact of the file is
// there already, which the log says, and the run succeeds as the first did.
TEST_F(BatchProgram, ACopyImportRunAgainFindsEveryFactInPlaceAndSucceeds) {
  const std::string task = WriteTask("copy.task", DemoSettings() + "<importXBRL source=\"" + testing::DemoFolder() +
                                                      "/data/demo-2024.xbrl\" mode=\"copy\"/>");
  const std::string there = "Новых показателей нет: все 40 показателей файла уже есть в хранилище";
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again);
    ASSERT_EQ(RunProgram({task}), 0) << console_ << errors_;
    const std::vector<std::string> lines = Lines(console_);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), there), again ? 1 : 0) << console_;
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("ERROR", 0) == 0;
    })) << console_;
    EXPECT_EQ(StoredFacts({"BAL", "PNL", "RCV"}), DemoFileFacts());
  }
}

TEST_F(BatchProgram, AnXbrlFileIsImportedByNamespaceAndAFileOfNoneKnownFailsTheRun) {
  const auto task = [&](const std::string& file) {
    const std::string path = env_ / "import.task";
    std::ofstream(path) << "<tarqXBRLReportTaskFile>"
                           "<settings dataPath=\"~/xbrl-reps\" ogrn=\"1234567890123\" period=\"2024-12-31\"/>"
                           "<importXBRL source=\"" << file << "\" mode=\"copy\"/>"
                           "</tarqXBRLReportTaskFile>";
    return path;
  };
  // Another taxonomy's file under the demo's prefix stores nothing, which
  // fails the run.
  const std::string other = env_ / "other.xbrl";
  std::ofstream(other, std::ios::binary) << test::DemoText("dem", "http://other.example/xbrl/2024");
  EXPECT_EQ(RunProgram({task(other)}), 2) << console_ << errors_;
  EXPECT_NE(console_.find("Данные не загружены: в файле \"" + other + "\" нет показателей отмеченных моделей"),
            std::string::npos)
      << console_;
  EXPECT_TRUE(StoredFacts({"BAL", "PNL", "RCV"}).empty());

  // The demo's file under the prefix d2 gives every fact.
  const std::string renamed = env_ / "d2.xbrl";
  std::ofstream(renamed, std::ios::binary) << test::DemoText("d2");
  ASSERT_EQ(RunProgram({task(renamed)}), 0) << console_ << errors_;
  TInstance file;
  TFileStream stream(testing::DemoFolder() + "/data/demo-2024.xbrl", fmOpenRead);
  ASSERT_TRUE(file.LoadFromStream(stream, 0).empty());
  EXPECT_EQ(StoredFacts({"BAL", "PNL", "RCV"}), test::FactLines(file));
}

TEST_F(BatchProgram, SetMembersAreListedWholeAndANameWithACommaIsRefusedFirst) {
  for (const char* name : {"report-x.txt", "x.txt", "a,b.txt"}) std::ofstream(env_ / name) << name;
  const auto task = [&](const std::string& body) { return WriteTask("files.task", DemoSettings() + body); };
  // The set's list as the runtime holds it, asked at once rather than from
  // the façade's cache, which fills at its first round.
  const auto listed = [&] {
    StoredFacts({});
    TProgramModules modules(env_.Options());
    ConnectToDemoYear();
    TStringList infos;
    EXPECT_TRUE(Proxy()->GetInstanceInfos("files", infos));
    return infos.Values("attachments");
  };
  ASSERT_EQ(RunProgram({task("<addFile source=\"report-x.txt\" setId=\"attachments\"/>"
                             "<addFile source=\"x.txt\" setId=\"attachments\"/>")}),
            0)
      << console_ << errors_;
  EXPECT_EQ(listed(), "report-x.txt,x.txt");
  EXPECT_EQ(ReadText(dataFolder_ + "x.txt"), "x.txt");

  // Refused while the task is checked: nothing of it runs.
  EXPECT_EQ(RunProgram({task("<removeFile id=\"x.txt\"/><addFile source=\"a,b.txt\" setId=\"attachments\"/>")}), 2)
      << console_ << errors_;
  EXPECT_NE(console_.find("ERROR Файл \"a,b.txt\" не может быть добавлен в набор файлов: в имени файла есть "
                          "запятая."),
            std::string::npos)
      << console_;
  EXPECT_EQ(listed(), "report-x.txt,x.txt");
  EXPECT_TRUE(std::filesystem::exists(dataFolder_ + "x.txt"));
  EXPECT_FALSE(std::filesystem::exists(dataFolder_ + "a,b.txt"));
}

TEST_F(BatchProgram, AnyErrorOfTheRunEndsItWith2) {
  const std::string settings =
      "<settings dataPath=\"~/xbrl-reps\" ogrn=\"1234567890123\" period=\"2024-12-31\"/>";
  std::ofstream(env_ / "damaged.xls", std::ios::binary) << "\xD0\xCF\x11\xE0 not a workbook";
  std::ofstream(env_ / "unknown.txt") << "model=NOPE\n110\t1\n";
  std::ofstream(env_ / "unsaved.txt") << "9999\t1\n";
  struct Case {
    const char* Name;
    std::string Body;
    std::string RootAttributes;
    std::string Line;
  };
  const std::vector<Case> cases = {
      {"damaged workbook",
       "<importXls path=\"damaged.xls\" means=\"model\" model=\"BAL\" cells=\"space\" "
       "listProcessing=\"import\"/>",
       "", "Ошибка открытия файла: damaged.xls"},
      {"unknown model",
       "<importTxt path=\"unknown.txt\" means=\"instruction\" encoding=\"utf8\" format=\"tab\" "
       "listProcessing=\"import\" linenumbers=\"true\"/>",
       "", "В строке 0 неизвестная модель: NOPE"},
      {"model not saved",
       "<importTxt path=\"unsaved.txt\" means=\"model\" model=\"PNL\" encoding=\"utf8\" format=\"tab\" "
       "listProcessing=\"import\" linenumbers=\"true\"/>",
       "", "Загрузка данных модели не выполена: PNL"},
      {"missing file", "<importTxt path=\"missing.txt\" means=\"model\" model=\"PNL\" encoding=\"utf8\" "
       "format=\"tab\" listProcessing=\"import\"/>",
       "", "ERROR Файл \"missing.txt\" указанный а атрибуте \"path\" инструкции \"importTxt\" не найден"},
      {"log file not writable", "<message>Готово</message>", "logFilePath=\"no-such-folder/run.log\"",
       "Дальнейшая запись в файл протокола отключена"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string task = env_ / "failing.task";
    std::ofstream(task) << "<tarqXBRLReportTaskFile " << c.RootAttributes << ">" << settings << c.Body
                        << "<message>Дальше</message></tarqXBRLReportTaskFile>";
    EXPECT_EQ(RunProgram({task}), 2) << console_ << errors_;
    EXPECT_NE(console_.find(c.Line), std::string::npos) << console_;
  }
}

TEST_F(BatchProgram, AWrongTaskChangesNothingAndEndsWith2) {
  const std::string task = env_ / "wrong.task";
  std::ofstream(task) << "<tarqXBRLReportTaskFile logFilePath=\"wrong.log\">"
                         "<settings dataPath=\"~/xbrl-reps\" ogrn=\"1234567890123\" period=\"2024-12-31\"/>"
                         "<importXBRL source=\"" << testing::DemoFolder() << "/data/demo-2024.xbrl\" mode=\"clear\"/>"
                         "<recalculate model=\"NOPE\"/></tarqXBRLReportTaskFile>";
  EXPECT_EQ(RunProgram({task}), 2) << errors_;
  const std::string line = "ERROR Неизвестная  модель \"NOPE\" а атрибуте \"model\" инструкции \"recalculate\"";
  EXPECT_EQ(console_, "Выполнение задания: \"" + task + "\"\n" + line + "\n");
  EXPECT_EQ(ReadText(env_ / "wrong.log"), "Выполнение задания: \"" + task + "\"\r\n" + line + "\r\n");
  EXPECT_FALSE(std::filesystem::exists(home_ + "/xbrl-reps"));
}

// How many of facts begin with head and end with tail.
long CountFacts(const std::set<std::string>& facts, const std::string& head, const std::string& tail) {
  return std::count_if(facts.begin(), facts.end(), [&](const std::string& fact) {
    return fact.starts_with(head) && fact.ends_with(tail);
  });
}

// A name that differs from a known one only in case would have been taken
// for an unknown one, its value lost (every model cleared, a table loaded by
// position): the task is refused and nothing runs, not even the instructions
// before it. Other unknown names are warned of and the run goes on.
TEST_F(BatchProgram, ASlipInANameRefusesTheTaskAndUnknownNamesAreWarnedOf) {
  const std::string demo = testing::DemoFolder() + "/data/demo-2024.xbrl";
  const std::string pnl = testing::DemoFolder() + "/import/pnl.txt";
  ASSERT_EQ(RunProgram({WriteTask("load.task", DemoSettings() + "<importXBRL source=\"" + demo + "\" mode=\"copy\"/>")}), 0)
      << console_;
  // Would change the income statement's revenue from the file's 12000 to
  // the text file's 5000.
  const std::string import = "<importTxt path=\"" + pnl +
                             "\" means=\"instruction\" encoding=\"utf8\" format=\"tab\" listProcessing=\"import\" "
                             "linenumbers=\"true\"/>";
  struct Case {
    std::string Body;
    std::string Line;
  };
  const std::vector<Case> cases = {
      {DemoSettings() + import + "<importXBRL source=\"" + demo + "\" mode=\"clear\"><Model id=\"RCV\"/></importXBRL>",
       "ERROR Имя элемента \"Model\" в инструкции \"importXBRL\" написано с ошибкой в регистре букв: должно быть "
       "\"model\""},
      {DemoSettings() + import + "<importTxt path=\"" + pnl +
           "\" means=\"model\" model=\"PNL\" encoding=\"utf8\" format=\"tab\" listProcessing=\"import\" "
           "lineNumbers=\"true\"/>",
       "ERROR Имя атрибута \"lineNumbers\" инструкции \"importTxt\" написано с ошибкой в регистре букв: должно быть "
       "\"linenumbers\""},
      {DemoSettings() + import + "<ImportTXT path=\"" + pnl + "\"/>",
       "ERROR Имя инструкции \"ImportTXT\" написано с ошибкой в регистре букв: должно быть \"importTxt\""},
      {"<Settings dataPath=\"~/xbrl-reps\" ogrn=\"1234567890123\" period=\"2024-12-31\"/>" + import,
       "ERROR Имя инструкции \"Settings\" написано с ошибкой в регистре букв: должно быть \"settings\""},
      // Elements meant to list models, none of them a "model" child.
      {DemoSettings() + import + "<importXBRL source=\"" + demo +
           "\" mode=\"clear\"><models><model id=\"RCV\"/></models></importXBRL>",
       "ERROR В инструкции \"importXBRL\" нет ни одного элемента \"model\", хотя в ней есть другие элементы: модели "
       "для импорта не определены"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Body);
    EXPECT_EQ(RunProgram({WriteTask("slip.task", c.Body, "logFilePath=\"slip.log\"")}), 2) << errors_;
    const std::vector<std::string> lines = Lines(console_);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.Line) << console_;
    EXPECT_EQ(console_.find("Импорт из текстового файла"), std::string::npos) << console_;
    EXPECT_EQ(Lines(ReadText(env_ / "slip.log")).back(), c.Line);
  }
  EXPECT_EQ(StoredFacts({"BAL", "PNL", "RCV"}), DemoFileFacts());

  // Unknown names are said, with the instruction they stand in, and skipped.
  const std::string warned = WriteTask(
      "warned.task",
      DemoSettings() + "<exportXBRL target=\"out.xbrl\"/>" +
          "<importTxt path=\"" + pnl +
          "\" means=\"instruction\" encoding=\"utf8\" format=\"tab\" listProcessing=\"import\" linenumbers=\"true\" "
          "comment=\"годовой\"/>" +
          "<message>Дальше</message>",
      "logFilePath=\"warned.log\" author=\"robot\"");
  ASSERT_EQ(RunProgram({warned}), 0) << console_ << errors_;
  const std::vector<std::string> lines = Lines(ReadText(env_ / "warned.log"));
  const std::vector<std::string> warnings = {
      "WARNING Неизвестный атрибут \"author\" корневого элемента файла задания будет проигнорирован",
      "WARNING Неизвестная инструкция \"exportXBRL\" будет пропущена",
      "WARNING Неизвестный атрибут \"comment\" инструкции \"importTxt\" будет проигнорирован",
  };
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 4), warnings);
  EXPECT_EQ(lines.back(), "Дальше");
  const std::set<std::string> results = StoredFacts({"PNL"});
  EXPECT_EQ(CountFacts(results, "dem:Revenue | ", " | 5000"), 1) << ::testing::PrintToString(results);
  EXPECT_EQ(CountFacts(results, "dem:Revenue | ", " | 12000"), 0);
}

// A task refused when it is checked still leaves its log in the data root
// its settings name, which a new machine does not have yet.
TEST_F(BatchProgram, ARefusedTaskLeavesItsLogInTheDataRoot) {
  const std::string task = WriteTask("refused.task", DemoSettings() + "<recalculate model=\"NOPE\"/>",
                                     "logFilePath=\"~/xbrl-reps/refused.log\"");
  EXPECT_EQ(RunProgram({task}), 2) << errors_;
  const std::string line = "ERROR Неизвестная  модель \"NOPE\" а атрибуте \"model\" инструкции \"recalculate\"";
  EXPECT_EQ(console_, "Выполнение задания: \"" + task + "\"\n" + line + "\n");
  EXPECT_EQ(ReadText(home_ + "/xbrl-reps/refused.log"), "Выполнение задания: \"" + task + "\"\r\n" + line + "\r\n");
}

// Two tasks at once on one data place with one log: each run's lines are
// all there, whole, and each names the place it worked on. The first run is
// held in its transfer, past its first lines, while the second runs whole.
TEST_F(BatchProgram, TwoTasksAtOnceEachLeaveEveryLineOfTheirLog) {
  const std::string log = "logFilePath=\"~/xbrl-reps/shared.log\"";
  const std::string first = WriteTask("first.task",
                                      DemoSettings() + "<message>Первое задание</message><importXBRL source=\"" +
                                          HeldXbrlFile() +
                                          "\" mode=\"copy\"><model id=\"BAL\"/></importXBRL>"
                                          "<message>Первое задание выполнено</message>",
                                      log);
  const std::string second = WriteTask(
      "second.task", DemoSettings() + "<message>Второе задание</message><importTxt path=\"" + testing::DemoFolder() +
                         "/import/pnl.txt\" means=\"instruction\" encoding=\"utf8\" format=\"tab\" "
                         "listProcessing=\"import\" linenumbers=\"true\"/><message>Второе задание выполнено</message>",
      log);
  const pid_t held = StartHeld(first, "first");
  ASSERT_GT(held, 0);
  const pid_t other = Spawn({second}, {}, "second");
  ASSERT_GT(other, 0);
  EXPECT_EQ(Wait(other, 600s, "second"), 0) << errors_;
  const std::vector<std::string> secondLines = Lines(console_);
  Release();
  EXPECT_EQ(Wait(held, 600s, "first"), 0) << errors_;
  const std::vector<std::string> firstLines = Lines(console_);

  std::vector<std::string> expected = firstLines;
  expected.insert(expected.end(), secondLines.begin(), secondLines.end());
  std::vector<std::string> logged = Lines(ReadText(home_ + "/xbrl-reps/shared.log"));
  std::sort(expected.begin(), expected.end());
  std::sort(logged.begin(), logged.end());
  EXPECT_EQ(logged, expected);

  // Both worked on the organisation's year, and say which place that is.
  const std::set<std::string> results = StoredFacts({"PNL"});
  EXPECT_EQ(CountFacts(results, "dem:Revenue | ", " | 5000"), 1) << ::testing::PrintToString(results);
  EXPECT_EQ(CountFacts(StoredFacts({"BAL"}), "dem:Cash | \t31.12.2024", " | 700"), 1);
  const std::string place = "Место данных: \"" + ExcludeTrailingPathDelimiter(dataFolder_) + "\"";
  EXPECT_EQ(std::count(logged.begin(), logged.end(), place), 2) << place;
  EXPECT_EQ(std::count(firstLines.begin(), firstLines.end(), place), 1);
}

// A task file in Windows-1251 that does not say so, and a task whose
// settings are misspelt, are refused in Russian before anything runs.
TEST_F(BatchProgram, ATaskWithoutUsableSettingsOrEncodingIsRefusedInRussian) {
  const std::string cp1251 = env_ / "cp1251.task";
  std::ofstream(cp1251, std::ios::binary)
      << Utf8ToCp1251("<tarqXBRLReportTaskFile>" + DemoSettings() +
                      "<message>Загрузка отчетности</message></tarqXBRLReportTaskFile>");
  const std::string misspelt = WriteTask(
      "misspelt.task", "<settngs dataPath=\"~/xbrl-reps\" ogrn=\"1234567890123\" period=\"2024-12-31\"/>"
                       "<importXBRL source=\"" + testing::DemoFolder() + "/data/demo-2024.xbrl\" mode=\"copy\"/>");
  struct Case {
    std::string Task;
    std::string Line;
  };
  const std::vector<Case> cases = {
      {cp1251, "ERROR Ошибка загрузки файла \"" + cp1251 +
                   "\": текст файла не в кодировке UTF-8, а кодировка в его XML-объявлении не указана (для текста "
                   "в кодировке Windows-1251 файл должен начинаться с <?xml version=\"1.0\" "
                   "encoding=\"windows-1251\"?>)"},
      {misspelt, "ERROR Инструкция \"importXBRL\" не может быть выполнена: перед ней в задании нет инструкции "
                 "\"settings\", которая выбирает организацию, период и папку данных"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Task);
    EXPECT_EQ(RunProgram({c.Task}), 2) << errors_;
    const std::vector<std::string> lines = Lines(console_);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.Line);
  }
  EXPECT_FALSE(std::filesystem::exists(home_ + "/xbrl-reps"));
}

// SIGTERM ends a batch run as it ends the windowed program: the transfer
// under way stops and lets go of its models' locks, nothing after it runs,
// the log's last line says so and the exit code is 2. The next run takes
// the same models at once.
TEST_F(BatchProgram, SigtermStopsTheRunAndLetsGoOfItsLocks) {
  const std::string log = "logFilePath=\"~/xbrl-reps/stopped.log\"";
  const std::string task = WriteTask("stopped.task",
                                     DemoSettings() + "<importXBRL source=\"" + HeldXbrlFile() +
                                         "\" mode=\"copy\"><model id=\"BAL\"/><model id=\"PNL\"/></importXBRL>"
                                         "<message>После импорта</message>",
                                     log);
  EXPECT_EQ(StopHeld(task, "stopped", SIGTERM), 2) << console_ << errors_;
  const std::string line = "ERROR Задание прервано сигналом завершения во время инструкции \"importXBRL\" (до "
                           "остановки не записана ни одна модель); остальные инструкции не выполнены";
  EXPECT_EQ(Lines(console_).back(), line) << console_;
  EXPECT_EQ(Lines(ReadText(home_ + "/xbrl-reps/stopped.log")).back(), line);
  EXPECT_EQ(console_.find("После импорта"), std::string::npos) << console_;
  EXPECT_EQ(console_.find("\" завершен"), std::string::npos) << console_;

  // The models are free: the whole file goes into every model at once.
  const std::string again = WriteTask("again.task", DemoSettings() + "<importXBRL source=\"" + testing::DemoFolder() +
                                                        "/data/demo-2024.xbrl\" mode=\"copy\"/>");
  EXPECT_EQ(RunProgram({again}), 0) << console_;
  EXPECT_EQ(console_.find("используется"), std::string::npos) << console_;
  EXPECT_EQ(StoredFacts({"BAL", "PNL", "RCV"}), DemoFileFacts());
}

// An XBRL file that is empty or no XML fails its instruction only: the run
// goes on to its end and its last line says it had errors.
TEST_F(BatchProgram, AnUnreadableXbrlFileFailsItsInstructionAndTheRunGoesOn) {
  std::ofstream(env_ / "empty.xbrl") << "";
  std::ofstream(env_ / "text.xbrl") << "Выручка 5000\n";
  const std::string task = WriteTask(
      "unreadable.task",
      DemoSettings() + "<importXBRL source=\"empty.xbrl\" mode=\"copy\"/>" +
          "<importXBRL source=\"text.xbrl\" mode=\"overwrite\"><model id=\"PNL\"/></importXBRL>" +
          "<message>Дальше</message><importTxt path=\"" + testing::DemoFolder() +
          "/import/pnl.txt\" means=\"instruction\" encoding=\"utf8\" format=\"tab\" listProcessing=\"import\" "
          "linenumbers=\"true\"/>",
      "logFilePath=\"unreadable.log\"");
  EXPECT_EQ(RunProgram({task}), 2) << errors_;
  const std::vector<std::string> lines = Lines(ReadText(env_ / "unreadable.log"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "ERROR Задание выполнено с ошибками (сообщений об ошибках: 2)");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("ERROR "); }), 3)
      << console_;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Дальше"), lines.end()) << console_;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Импорт из текстового файла закончен"), lines.end()) << console_;
  EXPECT_EQ(CountFacts(StoredFacts({"PNL"}), "dem:Revenue | ", " | 5000"), 1);
}

// An XBRL file shaped to cost far more than its bytes (facts of concepts
// each new) fails its instruction with the reason in Russian, at once, and
// nothing of it is written, not even into the models it was to clear.
TEST_F(BatchProgram, AnXbrlFileThatWouldCostMoreThanItsBytesIsRefusedAndNothingIsWritten) {
  std::string xml = R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" )"
                    R"(xmlns:dem="http://www.tarq.example/xbrl/demo">)";
  for (int i = 0; i < TXmlPushParser::kMaxNames; ++i) xml += "<dem:n" + std::to_string(i) + "/>";
  std::ofstream(env_ / "names.xbrl") << xml << "</xbrli:xbrl>";
  const std::string task = WriteTask(
      "names.task",
      DemoSettings() + "<importXBRL source=\"" + testing::DemoFolder() + "/data/demo-2024.xbrl\" mode=\"copy\"/>" +
          "<importXBRL source=\"names.xbrl\" mode=\"clear\"/>",
      "logFilePath=\"names.log\"");
  EXPECT_EQ(RunProgram({task}), 2) << errors_;
  const std::vector<std::string> lines = Lines(ReadText(env_ / "names.log"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR " + test::kWorkRefused), lines.end()) << console_;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "ERROR Задание выполнено с ошибками (сообщений об ошибках: 1)");
  EXPECT_EQ(StoredFacts({"BAL", "PNL", "RCV"}), DemoFileFacts());
}

// SIGTERM (a shutdown, the end of the desktop session) ends the windowed
// program as closing its main window does, asking nothing: the notice of
// the first tick that stands open meanwhile is dismissed, the settings are
// stored and the program ends with 0.
TEST_F(BatchProgram, SigtermEndsTheWindowedProgramAsItsCloseDoes) {
  const std::string dataRoot = home_ + "/xbrl-reps";
  const std::string registry = home_ + "/.config/morvanel/registry.ini";
  {
    TSettingsStore store(registry);
    TMainSettings settings;
    settings.Ogrn = testing::kDemoOgrn;
    settings.PeriodCaption = testing::kDemoAnnual;
    settings.DataPath = dataRoot;
    WriteMainSettings(store, "demo", settings);
  }
  const pid_t pid = Spawn({}, {"QT_QPA_PLATFORM=offscreen"});
  ASSERT_GT(pid, 0);
  // The data place is made once the façade has started, which the main
  // window starts after the program took the signal over.
  const auto placeMade = [&] {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(dataRoot, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      if (it->path().filename() == "data.xbrldb") return true;
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!placeMade() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(placeMade());
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(Wait(pid, 60s), 0) << errors_;
  const TSettingsStore store(registry);
  // The main window's place is stored only by its close.
  EXPECT_NE(store.ReadString(MainSettingsKey("demo"), "Width"), "") << ReadText(registry);
  EXPECT_EQ(ReadMainSettings(store, "demo").Ogrn, testing::kDemoOgrn);
}

// SIGTERM while a user works in the editing window: letters typed into an
// amount of the balance sheet, a value still in the editor of the income
// statement's first amount. The unattended close keeps what can be kept:
// the value typed is stored, the page of the letters is named as not
// written (on standard error, where the unattended questions go), and the
// program ends with 0.
TEST_F(BatchProgram, SigtermKeepsWhatIsTypedAndEveryPageThatCanBeWritten) {
  const std::string dataRoot = home_ + "/xbrl-reps";
  {
    TSettingsStore store(home_ + "/.config/morvanel/registry.ini");
    TMainSettings settings;
    settings.Ogrn = testing::kDemoOgrn;
    settings.PeriodCaption = testing::kDemoAnnual;
    settings.DataPath = dataRoot;
    WriteMainSettings(store, "demo", settings);
  }
  const std::string done = env_ / "typed.txt";
  const pid_t pid = Spawn({}, TypingDriver({"TARQ_DRIVER_DONE=" + done, "TARQ_DRIVER_VALUE=4317",
                                            // From the title down to the first amount: past the name and
                                            // the legal form of the balance sheet; straight to the revenue.
                                            "TARQ_DRIVER_DOWNS=3,1"}));
  ASSERT_GT(pid, 0);
  // The driver gives up after two minutes and says so.
  const auto deadline = std::chrono::steady_clock::now() + 180s;
  while (ReadText(done).empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  const std::string typed = ReadText(done);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(Wait(pid, 60s), 0) << errors_;
  ASSERT_EQ(typed, "typed") << errors_;
  EXPECT_NE(errors_.find(std::string(kNotSavedRefused) + "\r\nБухгалтерский баланс"), std::string::npos) << errors_;
  const std::set<std::string> results = StoredFacts({"PNL"});
  EXPECT_EQ(std::count_if(results.begin(), results.end(),
                          [](const std::string& fact) { return fact.ends_with(" | 4317"); }),
            1)
      << ::testing::PrintToString(results);
  for (const std::string& fact : StoredFacts({"BAL"})) EXPECT_EQ(fact.find("abc"), std::string::npos) << fact;
}

// SIGTERM while the question "Сохранить изменения?" is on screen, asked by
// the close of the editing window or by a change of the period in
// "Настройка" (which closes the window first): the question is answered as
// the unattended end answers its own. The value typed is saved in the
// period it was typed in, and the change of the settings the user never saw
// through is not taken: the stored settings keep the period.
TEST_F(BatchProgram, SigtermWhileASaveQuestionShowsSavesTheValueAndKeepsThePeriod) {
  struct Road {
    const char* Then;
    const char* Value;
  };
  const Road roads[] = {{"close", "2222"}, {"settings", "3333"}};
  const std::string registry = home_ + "/.config/morvanel/registry.ini";
  for (const Road& road : roads) {
    SCOPED_TRACE(road.Then);
    {
      TSettingsStore store(registry);
      TMainSettings settings;
      settings.Ogrn = testing::kDemoOgrn;
      settings.PeriodCaption = testing::kDemoAnnual;
      settings.DataPath = home_ + "/xbrl-reps";
      WriteMainSettings(store, "demo", settings);
    }
    const std::string done = env_ / (std::string("asked-") + road.Then + ".txt");
    const pid_t pid = Spawn({}, TypingDriver({"TARQ_DRIVER_DONE=" + done, std::string("TARQ_DRIVER_VALUE=") + road.Value,
                                              "TARQ_DRIVER_DOWNS=3,1", std::string("TARQ_DRIVER_THEN=") + road.Then,
                                              "TARQ_DRIVER_PERIOD=1 квартал 2025 года"}));
    ASSERT_GT(pid, 0);
    // The driver gives up after two minutes and says so.
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    while (ReadText(done).empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    const std::string asked = ReadText(done);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(Wait(pid, 60s), 0) << errors_;
    ASSERT_EQ(asked, "asked") << errors_;
    EXPECT_EQ(ReadMainSettings(TSettingsStore(registry), "demo").PeriodCaption, testing::kDemoAnnual);
    const std::set<std::string> results = StoredFacts({"PNL"});
    EXPECT_EQ(std::count_if(results.begin(), results.end(),
                            [&](const std::string& fact) { return fact.ends_with(std::string(" | ") + road.Value); }),
              1)
        << ::testing::PrintToString(results);
  }
}

// A user who types amounts steadily, one key every 150 ms, into the balance
// sheet while autosave runs at a short interval (set in the window's stored
// options, the same road as "5 минут"): every amount reaches the cell whole,
// whatever saves ran while it was typed, and the last one is stored.
TEST_F(BatchProgram, AmountsTypedSteadilyWhileAutosaveRunsArriveWhole) {
  {
    TSettingsStore store(home_ + "/.config/morvanel/registry.ini");
    TMainSettings settings;
    settings.Ogrn = testing::kDemoOgrn;
    settings.PeriodCaption = testing::kDemoAnnual;
    settings.DataPath = home_ + "/xbrl-reps";
    WriteMainSettings(store, "demo", settings);
    store.WriteValue(kEditFormRegistryKey, "AutosaveTimer.Interval", "300");
    store.WriteValue(kEditFormRegistryKey, "AutosaveTimer.Enabled", "1");
  }
  std::vector<std::string> amounts;
  std::string list;
  for (int i = 0; i < 30; ++i) {
    amounts.push_back(std::to_string(7654321 + 101101 * i));
    list += (i == 0 ? "" : ",") + amounts.back();
  }
  const std::string done = env_ / "amounts.txt";
  const pid_t pid = Spawn({}, TypingDriver({"TARQ_DRIVER_DONE=" + done, "TARQ_DRIVER_DOWNS=3,1",
                                            "TARQ_DRIVER_AMOUNTS=" + list, "TARQ_DRIVER_KEY_MS=150"}));
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + 420s;
  while (ReadText(done).empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  const std::string report = ReadText(done);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(Wait(pid, 60s), 0) << errors_;
  std::vector<std::string> lines;
  std::stringstream reported(report);
  for (std::string line; std::getline(reported, line);) lines.push_back(line);
  ASSERT_FALSE(lines.empty()) << errors_;
  ASSERT_EQ(lines.front(), "typed") << report << errors_;
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), amounts) << errors_;
  const std::set<std::string> facts = StoredFacts({"BAL"});
  EXPECT_EQ(std::count_if(facts.begin(), facts.end(),
                          [&](const std::string& fact) { return fact.ends_with(" | " + amounts.back()); }),
            1)
      << ::testing::PrintToString(facts);
}

// Ctrl-C and a closed terminal end a run as SIGTERM does: the transfer
// under way stops and lets go of its models' locks, the last line names the
// instruction and says no model was written before the stop, the exit code
// is 2, and the next run takes the same models at once. Held at the second
// reading of the file (it names its namespace by another prefix than the
// forms, so the first model reads it anew), the reading stops where it
// stands: that model is not written from a part of the file, and none of
// the three is.
TEST_F(BatchProgram, CtrlCAndAClosedTerminalStopTheRunAndLetGoOfItsLocks) {
  const std::string renamed = Marked(test::DemoText("d2"), env_ / "renamed.xbrl");
  const std::vector<std::string> models = {"BAL", "PNL", "RCV"};
  struct Case {
    int Signal;
    const char* Name;
  };
  for (const Case& c : {Case{SIGINT, "SIGINT"}, Case{SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(c.Name);
    // A data place of its own, empty.
    home_ = env_ / (std::string("home-") + c.Name);
    std::filesystem::create_directories(home_);
    const std::string task = WriteTask("stopped.task",
                                       DemoSettings() + "<importXBRL source=\"" + renamed +
                                           "\" mode=\"overwrite\"><model id=\"BAL\"/><model id=\"PNL\"/>"
                                           "<model id=\"RCV\"/></importXBRL><message>После импорта</message>",
                                       "logFilePath=\"stopped.log\"");
    EXPECT_EQ(StopHeld(task, "stopped", c.Signal, 2), 2) << console_ << errors_;
    const std::vector<std::string> lines = Lines(ReadText(env_ / "stopped.log"));
    ASSERT_FALSE(lines.empty()) << console_;
    EXPECT_EQ(lines.back(),
              "ERROR Задание прервано сигналом завершения во время инструкции \"importXBRL\" (до остановки не "
              "записана ни одна модель); остальные инструкции не выполнены");
    ASSERT_FALSE(Lines(console_).empty()) << errors_;
    EXPECT_EQ(Lines(console_).back(), lines.back());
    EXPECT_EQ(console_.find("После импорта"), std::string::npos) << console_;
    EXPECT_EQ(StoredFacts(models), std::set<std::string>{});

    // The models are free: the whole file goes into every model at once.
    EXPECT_EQ(RunProgram({WriteTask("again.task", DemoSettings() + "<importXBRL source=\"" + testing::DemoFolder() +
                                                      "/data/demo-2024.xbrl\" mode=\"clear\"/>")}),
              0)
        << console_;
    EXPECT_EQ(console_.find("используется"), std::string::npos) << console_;
    EXPECT_EQ(StoredFacts(models), DemoFileFacts());
  }
}

// A stop signal that comes while the program starts, before the task is
// even read, ends the run with its line in the task's log: nothing of the
// task runs and the exit code is 2. The program is held while it reads its
// configuration.
TEST_F(BatchProgram, AStopSignalWhileTheProgramStartsEndsTheRunWithItsLine) {
  const std::string demo = env_ / "marked-demo";
  std::filesystem::copy(testing::DemoFolder(), demo, std::filesystem::copy_options::recursive);
  Marked(ReadText(demo + "/structure.xml"), demo + "/structure.xml");
  program_ = testing::CopyProgram(TARQ_PROGRAM, env_ / "marked");
  AppendPayload(program_, "fedcba9876543210fedcba9876543210", demo);
  const std::string task = WriteTask("early.task",
                                     DemoSettings() + "<importXBRL source=\"" + testing::DemoFolder() +
                                         "/data/demo-2024.xbrl\" mode=\"copy\"/>",
                                     "logFilePath=\"early.log\"");
  const std::string line = "ERROR Задание прервано сигналом завершения до начала выполнения инструкций";
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    EXPECT_EQ(StopHeld(task, "early", signal), 2) << console_ << errors_;
    const std::vector<std::string> lines = Lines(console_);
    ASSERT_FALSE(lines.empty()) << errors_;
    EXPECT_EQ(lines.back(), line) << console_;
    EXPECT_EQ(Lines(ReadText(env_ / "early.log")), lines);
    EXPECT_EQ(console_.find("Место данных"), std::string::npos) << console_;
  }
  EXPECT_TRUE(StoredFacts({"BAL", "PNL", "RCV"}).empty());
}

// importXBRL names its models by "model" elements; a model named the way
// the other instructions name theirs, by an attribute or by text, would be
// skipped and every model loaded. The task is refused and nothing runs.
TEST_F(BatchProgram, AModelOfImportXbrlNamedByAnAttributeOrTextRefusesTheTask) {
  const std::string demo = testing::DemoFolder() + "/data/demo-2024.xbrl";
  ASSERT_EQ(RunProgram({WriteTask("load.task", DemoSettings() + "<importTxt path=\"" + testing::DemoFolder() +
                                                   "/import/pnl.txt\" means=\"instruction\" encoding=\"utf8\" "
                                                   "format=\"tab\" listProcessing=\"import\" linenumbers=\"true\"/>")}),
            0)
      << console_;
  const std::set<std::string> before = StoredFacts({"BAL", "PNL", "RCV"});
  ASSERT_EQ(CountFacts(before, "dem:Revenue | ", " | 5000"), 1);
  struct Case {
    std::string Instruction;
    std::string Line;
  };
  const std::string wanted = "не допускается: модели для импорта указываются элементами <model id=\"RCV\"/> внутри "
                             "инструкции";
  const std::vector<Case> cases = {
      {"<importXBRL source=\"" + demo + "\" mode=\"clear\" model=\"RCV\"/>",
       "ERROR Атрибут \"model\" в инструкции \"importXBRL\" " + wanted},
      {"<importXBRL source=\"" + demo + "\" mode=\"clear\">RCV</importXBRL>",
       "ERROR Текст \"RCV\" в инструкции \"importXBRL\" " + wanted},
      {"<importXBRL source=\"" + demo + "\" mode=\"clear\" Model=\"RCV\"/>",
       "ERROR Атрибут \"Model\" в инструкции \"importXBRL\" " + wanted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Instruction);
    EXPECT_EQ(RunProgram({WriteTask("model.task", DemoSettings() + "<message>Начало</message>" + c.Instruction)}), 2)
        << errors_;
    const std::vector<std::string> lines = Lines(console_);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.Line) << console_;
    EXPECT_EQ(console_.find("Начало"), std::string::npos) << console_;
    EXPECT_EQ(console_.find("WARNING"), std::string::npos) << console_;
  }
  EXPECT_EQ(StoredFacts({"BAL", "PNL", "RCV"}), before);
}

// A "linenumbers" that is neither "true" nor "false" reads the rows by
// position, loading the line numbers as values: it is warned of while the
// task is checked. The task here is refused by its last instruction, so
// nothing runs.
TEST_F(BatchProgram, ALineNumbersValueThatIsNotTrueOrFalseIsWarnedOf) {
  const auto import = [](const char* instruction, const char* value) {
    return std::string("<") + instruction + " path=\"" + testing::DemoFolder() +
           (std::string(instruction) == "importTxt"
                ? "/import/pnl.txt\" means=\"instruction\" encoding=\"utf8\" format=\"tab\""
                : "/import/accounts.xls\" means=\"model\" model=\"BAL\" cells=\"space\"") +
           " listProcessing=\"import\" linenumbers=\"" + value + "\"/>";
  };
  std::string body = DemoSettings();
  for (const char* value : {"1", "True", "yes", "true", "false", ""}) body += import("importTxt", value);
  body += import("importXls", "1");
  body += "<recalculate model=\"NOPE\"/>";
  EXPECT_EQ(RunProgram({WriteTask("numbers.task", body)}), 2) << errors_;
  std::vector<std::string> warnings;
  for (const std::string& line : Lines(console_))
    if (line.starts_with("WARNING")) warnings.push_back(line);
  const auto warning = [](const char* instruction, const char* value) {
    return std::string("WARNING Значение \"") + value + "\" атрибута \"linenumbers\" в инструкции \"" + instruction +
           "\" не равно \"true\" или \"false\": строки будут загружены по порядку, без номеров строк модели в "
           "первой колонке";
  };
  EXPECT_EQ(warnings, (std::vector<std::string>{warning("importTxt", "1"), warning("importTxt", "True"),
                                                warning("importTxt", "yes"), warning("importXls", "1")}))
      << console_;
  ASSERT_FALSE(Lines(console_).empty()) << errors_;
  EXPECT_EQ(Lines(console_).back(), "ERROR Неизвестная  модель \"NOPE\" а атрибуте \"model\" инструкции \"recalculate\"");
  EXPECT_TRUE(StoredFacts({"BAL", "PNL", "RCV"}).empty());
}

// A log that names the task file itself, however it is named, would write
// over the task: refused before anything runs, the task as it was.
TEST_F(BatchProgram, ALogFileThatIsTheTaskItselfIsRefused) {
  std::filesystem::create_directories(env_ / "sub");
  const std::string task = env_ / "self.task";
  std::filesystem::create_symlink(task, env_ / "link.log");
  const std::string line = "ERROR В атрибуте \"logFilePath\" корневого элемента файла задания указан сам файл "
                           "задания: протокол не может быть записан в него";
  for (const std::string& log : {std::string("self.task"), task, std::string("sub/../self.task"),
                                 std::string("link.log")}) {
    SCOPED_TRACE(log);
    const std::string text = "<tarqXBRLReportTaskFile logFilePath=\"" + log +
                             "\"><message>Готово</message></tarqXBRLReportTaskFile>";
    std::ofstream(task, std::ios::binary) << text;
    EXPECT_EQ(RunProgram({task}), 2) << errors_;
    const std::vector<std::string> lines = Lines(console_);
    ASSERT_FALSE(lines.empty()) << errors_;
    EXPECT_EQ(lines.back(), line) << console_;
    EXPECT_EQ(ReadText(task), text);
  }
}

// Each run starts its log afresh: a log that is, or would be written over,
// the data place's store (its journal files and backups too) or a file the
// task reads would be lost before the first instruction ran. The task is
// refused, however the path names the file, and nothing changes.
TEST_F(BatchProgram, ALogOverTheStoreOrAFileTheTaskReadsIsRefusedAndNothingChanges) {
  const std::string demo = testing::DemoFolder() + "/data/demo-2024.xbrl";
  // Stored twice: the second run backs the place up before it writes.
  for (int run = 0; run < 2; ++run)
    ASSERT_EQ(RunProgram({WriteTask("load.task", DemoSettings() + "<importXBRL source=\"" + demo + "\" mode=\"copy\"/>")}),
              0)
        << console_;
  const std::set<std::string> stored = StoredFacts({"BAL", "PNL", "RCV"});
  ASSERT_EQ(stored, DemoFileFacts());
  const std::string store = dataFolder_ + "data.xbrldb";
  std::string backup;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_ + "/xbrl-reps/backups"))
    if (entry.path().extension() == ".zip") backup = entry.path().string();
  ASSERT_FALSE(backup.empty());
  std::filesystem::copy_file(testing::DemoFolder() + "/import/pnl.txt", env_ / "pnl.txt");
  std::filesystem::copy_file(demo, env_ / "demo.xbrl");
  std::filesystem::copy_file(testing::DemoFolder() + "/data/notes.txt", env_ / "notes.txt");
  std::filesystem::create_directories(env_ / "sub");
  std::filesystem::create_symlink(store, env_ / "store.log");
  const std::vector<std::string> kept = {store, backup, env_ / "pnl.txt", env_ / "demo.xbrl", env_ / "notes.txt"};
  std::map<std::string, std::string> before;
  for (const std::string& file : kept) before[file] = ReadText(file);
  const std::string body =
      DemoSettings() +
      "<importTxt path=\"pnl.txt\" means=\"instruction\" encoding=\"utf8\" format=\"tab\" listProcessing=\"import\" "
      "linenumbers=\"true\"/><importXBRL source=\"" + (env_ / "demo.xbrl") + "\" mode=\"clear\"/>"
      "<addFile source=\"notes.txt\" setId=\"attachments\"/>";
  const std::string place = std::filesystem::relative(dataFolder_, home_).string();
  struct Case {
    std::string Log;
    std::string What;
  };
  const std::vector<Case> cases = {
      {"~/" + place + "/data.xbrldb", "файл хранилища данных \"" + store + "\""},
      {"store.log", "файл хранилища данных \"" + store + "\""},
      {dataFolder_ + "data.xbrldb-wal", "файл хранилища данных \"" + store + "-wal\""},
      {backup, "файл резервной копии места данных \"" + backup + "\""},
      {"sub/../pnl.txt", "файл \"pnl.txt\" из атрибута \"path\" инструкции \"importTxt\""},
      {env_ / "demo.xbrl", "файл \"" + (env_ / "demo.xbrl") + "\" из атрибута \"source\" инструкции \"importXBRL\""},
      {"notes.txt", "файл \"notes.txt\" из атрибута \"source\" инструкции \"addFile\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Log);
    EXPECT_EQ(RunProgram({WriteTask("guarded.task", body, "logFilePath=\"" + c.Log + "\"")}), 2) << errors_;
    const std::vector<std::string> lines = Lines(console_);
    ASSERT_FALSE(lines.empty()) << errors_;
    EXPECT_EQ(lines.back(), "ERROR В атрибуте \"logFilePath\" корневого элемента файла задания указан " + c.What +
                                ": протокол не может быть записан в него")
        << console_;
    for (const std::string& file : kept) EXPECT_TRUE(ReadText(file) == before[file]) << file;
    EXPECT_EQ(StoredFacts({"BAL", "PNL", "RCV"}), stored);
    EXPECT_EQ(attachments_, "");
  }
}

// An existing file that is no text (a workbook, a database, an archive,
// binary data) is refused by its name rather than emptied as a log; a text
// file is started afresh as any log.
TEST_F(BatchProgram, ALogFileThatIsNoTextIsRefusedByItsName) {
  std::filesystem::copy_file(testing::DemoFolder() + "/import/accounts.xls", env_ / "accounts.xls");
  std::ofstream(env_ / "copy.xbrldb", std::ios::binary) << std::string("SQLite format 3\0\x10\0\x01\x01", 20);
  std::ofstream(env_ / "empty.zip", std::ios::binary) << std::string("PK\x05\x06", 4) << std::string(18, '\0');
  std::ofstream(env_ / "data.bin", std::ios::binary) << std::string("abc\0def", 7);
  struct Case {
    const char* Log;
    const char* Kind;
  };
  for (const Case& c : {Case{"accounts.xls", "составной документ OLE: книга Excel или документ Word"},
                        Case{"copy.xbrldb", "база данных SQLite"}, Case{"empty.zip", "архив zip"},
                        Case{"data.bin", "двоичные данные"}}) {
    SCOPED_TRACE(c.Log);
    const std::string file = env_ / c.Log;
    const std::string before = ReadText(file);
    EXPECT_EQ(RunProgram({WriteTask("binary.task", "<message>Готово</message>",
                                    std::string("logFilePath=\"") + c.Log + "\"")}),
              2)
        << errors_;
    const std::vector<std::string> lines = Lines(console_);
    ASSERT_FALSE(lines.empty()) << errors_;
    EXPECT_EQ(lines.back(), std::string("ERROR В атрибуте \"logFilePath\" корневого элемента файла задания указан файл \"") +
                                c.Log + "\", который не является текстовым (" + c.Kind +
                                "): протокол не может быть записан в него");
    EXPECT_TRUE(ReadText(file) == before);
  }
  std::ofstream(env_ / "old.log") << "the last run's lines\r\n";
  EXPECT_EQ(RunProgram({WriteTask("text.task", "<message>Готово</message>", "logFilePath=\"old.log\"")}), 0)
      << console_ << errors_;
  EXPECT_EQ(Lines(ReadText(env_ / "old.log")), Lines(console_));
}

// The log is checked as the file it opens, once the run has opened or made
// the store: a link made ahead to the place folder the first run makes, and
// the program's own descriptors, reach the store only then. The run is
// refused by the store's name, and the store stays a database with its
// facts.
TEST_F(BatchProgram, ALogThatIsTheStoreOnlyOnceTheRunHasOpenedItIsRefused) {
  const std::string store = DemoYearStore();
  std::filesystem::create_symlink(ExtractFilePath(store), home_ + "/logs");
  const std::string body = DemoSettings() + "<importXBRL source=\"" + testing::DemoFolder() +
                           "/data/demo-2024.xbrl\" mode=\"copy\"/><message>Готово</message>";
  const std::string refusal = "ERROR В атрибуте \"logFilePath\" корневого элемента файла задания указан файл "
                              "хранилища данных \"" + store + "\": протокол не может быть записан в него";
  EXPECT_EQ(RunProgram({WriteTask("linked.task", body, "logFilePath=\"~/logs/data.xbrldb\"")}), 2) << errors_;
  ASSERT_FALSE(Lines(console_).empty()) << errors_;
  EXPECT_EQ(Lines(console_).back(), refusal);
  EXPECT_TRUE(IsDatabase(store));
  // The next run finds the place as the first one made it.
  ASSERT_EQ(RunProgram({WriteTask("load.task", body)}), 0) << console_;
  ASSERT_EQ(StoredFacts({"BAL", "PNL", "RCV"}), DemoFileFacts());

  // Whichever of its descriptors the log names, the store is kept, and the
  // one of the store is refused by the store's name.
  bool storeNamed = false;
  for (int fd = 3; fd <= 10; ++fd) {
    const std::string log = "/proc/self/fd/" + std::to_string(fd);
    SCOPED_TRACE(log);
    const int code = RunProgram({WriteTask("descriptor.task", DemoSettings() + "<message>Готово</message>",
                                           "logFilePath=\"" + log + "\"")});
    ASSERT_FALSE(Lines(console_).empty()) << errors_;
    storeNamed = storeNamed || (code == 2 && Lines(console_).back() == refusal);
    EXPECT_TRUE(IsDatabase(store));
  }
  EXPECT_TRUE(storeNamed);
  EXPECT_EQ(StoredFacts({"BAL", "PNL", "RCV"}), DemoFileFacts());
}

// A log that is no file keeping lines takes them as it is: /dev/null, or a
// FIFO whose reader gets every line. Nothing there can be emptied, and
// what fails there (a FIFO nobody reads) never makes a good run a failed
// one.
TEST_F(BatchProgram, ALogThatIsADeviceOrAPipeTakesTheLinesAndAGoodRunEndsWith0) {
  const std::string body = DemoSettings() + "<importXBRL source=\"" + testing::DemoFolder() +
                           "/data/demo-2024.xbrl\" mode=\"copy\"/><message>Готово</message>";
  EXPECT_EQ(RunProgram({WriteTask("null.task", body, "logFilePath=\"/dev/null\"")}), 0) << console_ << errors_;
  ASSERT_FALSE(Lines(console_).empty()) << errors_;
  EXPECT_EQ(Lines(console_).back(), "Готово");
  EXPECT_EQ(StoredFacts({"BAL", "PNL", "RCV"}), DemoFileFacts());

  const std::string fifo = env_ / "log.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string task =
      WriteTask("fifo.task", "<message>Начало</message><message>Готово</message>", "logFilePath=\"log.fifo\"");
  {
    // The reader is there before the run; what it gets waits in the pipe.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(RunProgram({task}), 0) << console_ << errors_;
    std::string got;
    char buffer[4096];
    for (ssize_t size = 0; (size = ::read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, size);
    ::close(reader);
    EXPECT_EQ(Lines(got), Lines(console_));
    EXPECT_EQ(Lines(got).back(), "Готово");
  }
  EXPECT_EQ(RunProgram({task}), 0) << console_ << errors_;
  EXPECT_NE(console_.find("ERROR Ошибка записи файла протокола \"" + fifo + "\": "), std::string::npos) << console_;
  EXPECT_EQ(Lines(console_).back(), "Готово");
}

// Nothing of a data place the task's settings do not name is a log either:
// another period's attached file is refused by its name and kept as it
// was, also when the settings name a period the configuration lacks, whose
// refusal would otherwise be the log's first line.
TEST_F(BatchProgram, ALogNamingAnotherPeriodsAttachmentIsRefusedAndTheFileKept) {
  std::filesystem::copy_file(testing::DemoFolder() + "/data/notes.txt", env_ / "notes.txt");
  ASSERT_EQ(RunProgram({WriteTask("attach.task", DemoSettings() + "<addFile source=\"notes.txt\" setId=\"attachments\"/>")}),
            0)
      << console_;
  StoredFacts({});
  const std::string notes = dataFolder_ + "notes.txt";
  const std::string before = ReadText(notes);
  ASSERT_FALSE(before.empty());
  for (const char* period : {"2025-03-31", "2025-12-31"}) {
    SCOPED_TRACE(period);
    const std::string settings = std::string("<settings dataPath=\"~/xbrl-reps\" ogrn=\"") + testing::kDemoOgrn +
                                 "\" period=\"" + period + "\"/>";
    EXPECT_EQ(RunProgram({WriteTask("other.task", settings + "<message>Готово</message>",
                                    "logFilePath=\"" + notes + "\"")}),
              2)
        << errors_;
    ASSERT_FALSE(Lines(console_).empty()) << errors_;
    EXPECT_EQ(Lines(console_).back(), "ERROR В атрибуте \"logFilePath\" корневого элемента файла задания указан файл "
                                      "места данных \"" + notes + "\": протокол не может быть записан в него");
    EXPECT_TRUE(ReadText(notes) == before);
  }
}

// A wrapper that keeps runs apart by locking the log: one that holds the
// lock itself while the run goes ("flock -o run.log tarqReports task", a
// script that locks the log and then starts the program), and one that
// hands the descriptor it locked on to the run ("flock run.log tarqReports
// task"). The run never waits for the lock for good: it adds its lines to
// the log, emptying nothing, and ends by itself, or at a stop signal that
// came meanwhile with its stop line.
TEST_F(BatchProgram, ALogAWrapperLocksTakesTheRunsLinesAndTheRunEndsByItselfOrAtSigterm) {
  const std::string log = env_ / "run.log";
  const std::string task =
      WriteTask("wrapped.task", "<message>Начало</message><message>Готово</message>", "logFilePath=\"run.log\"");
  // The log locked as a wrapper locks it, on a descriptor above 3.
  const auto lockLog = [&] {
    std::ofstream(log, std::ios::binary) << "earlier run\r\n";
    const int opened = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    const int lock = opened >= 0 ? ::fcntl(opened, F_DUPFD_CLOEXEC, 10) : -1;
    if (opened >= 0) ::close(opened);
    EXPECT_GE(lock, 0);
    EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    return lock;
  };
  const auto expectWhole = [&](const std::vector<std::string>& lines) {
    std::vector<std::string> expected = {"earlier run"};
    expected.insert(expected.end(), lines.begin(), lines.end());
    EXPECT_EQ(Lines(ReadText(log)), expected);
  };
  for (const bool handedOn : {false, true}) {
    SCOPED_TRACE(handedOn ? "handed on" : "held by the wrapper");
    const int lock = lockLog();
    handed_ = handedOn ? lock : -1;
    const pid_t pid = Spawn({task}, {});
    handed_ = -1;
    ASSERT_GT(pid, 0);
    WaitForConsole(pid, "std");
    EXPECT_EQ(Wait(pid, 20s), 0) << console_ << errors_;
    ::close(lock);
    ASSERT_FALSE(Lines(console_).empty()) << errors_;
    EXPECT_EQ(Lines(console_).back(), "Готово");
    expectWhole(Lines(console_));
  }

  // A stop signal while the program starts: the log is opened for the stop
  // line, and the wrapper's lock is not waited for.
  const std::string demo = env_ / "marked-demo";
  std::filesystem::copy(testing::DemoFolder(), demo, std::filesystem::copy_options::recursive);
  Marked(ReadText(demo + "/structure.xml"), demo + "/structure.xml");
  program_ = testing::CopyProgram(TARQ_PROGRAM, env_ / "marked");
  AppendPayload(program_, "fedcba9876543210fedcba9876543210", demo);
  for (const bool handedOn : {false, true}) {
    SCOPED_TRACE(handedOn ? "handed on, stopped" : "held by the wrapper, stopped");
    const int lock = lockLog();
    handed_ = handedOn ? lock : -1;
    const pid_t pid = StartHeld(task, "early");
    handed_ = -1;
    if (pid <= 0) {
      ::close(lock);
      continue;
    }
    EXPECT_EQ(::kill(pid, SIGTERM), 0);
    WaitUntilTaken(pid, SIGTERM);
    Release();
    WaitForConsole(pid, "early");
    EXPECT_EQ(Wait(pid, 20s, "early"), 2) << console_ << errors_;
    ::close(lock);
    const std::vector<std::string> lines = Lines(console_);
    ASSERT_FALSE(lines.empty()) << errors_;
    EXPECT_EQ(lines.back(), "ERROR Задание прервано сигналом завершения до начала выполнения инструкций");
    expectWhole(lines);
  }
}

// The standard input and output are the program's own where they are
// files: a log named by them would empty the file a shell redirected the
// input from, or the history the console's lines are added to. The run is
// refused and the file kept.
TEST_F(BatchProgram, ALogOnAStandardStreamThatIsAFileIsRefusedAndTheFileKept) {
  const auto refusal = [](const std::string& name) {
    return "ERROR В атрибуте \"logFilePath\" корневого элемента файла задания указан файл \"" + name +
           "\", открытый самой программой: протокол не может быть записан в него";
  };
  std::ofstream(env_ / "input.txt") << "input line\n";
  input_ = env_ / "input.txt";
  EXPECT_EQ(RunProgram({WriteTask("stdin.task", "<message>Готово</message>", "logFilePath=\"/dev/stdin\"")}), 2)
      << errors_;
  input_ = "/dev/null";
  ASSERT_FALSE(Lines(console_).empty()) << errors_;
  EXPECT_EQ(Lines(console_).back(), refusal("/dev/stdin"));
  EXPECT_EQ(ReadText(env_ / "input.txt"), "input line\n");

  std::ofstream(env_ / "historyout.txt") << "an earlier run\n";
  appendConsole_ = true;
  const std::string task = WriteTask("stdout.task", "<message>Готово</message>", "logFilePath=\"/dev/stdout\"");
  const pid_t pid = Spawn({task}, {}, "history");
  appendConsole_ = false;
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Wait(pid, 600s, "history"), 2) << errors_;
  EXPECT_EQ(console_, "an earlier run\nВыполнение задания: \"" + task + "\"\n" + refusal("/dev/stdout") + "\n");
}

// The program keeps the user's certificates and private keys, and the
// places and preferences of the data root its main window's settings name,
// though a run never connects there: no log is written over one of their
// files or made among them. The run is refused and the file kept.
TEST_F(BatchProgram, ALogAmongTheCertificatesOrInTheSettingsDataRootIsRefusedAndTheFileKept) {
  const std::string certificates = home_ + "/.local/share/Morvanel/certificates";
  const std::string chosen = home_ + "/keys";
  const std::string guiRoot = home_ + "/gui-reps";
  const std::string place = guiRoot + "/" + testing::kDemoOgrn + "/31.12.2024/annual";
  for (const std::string& folder : {certificates, chosen, guiRoot + "/preferences", place + "/sub"})
    std::filesystem::create_directories(folder);
  const std::string key = "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIBvTBXBgkqhkiG9w0BBQ0wSjApBgkq\n"
                          "-----END ENCRYPTED PRIVATE KEY-----\n";
  for (const std::string& file : {certificates + "/signer.key", chosen + "/chosen.key"})
    std::ofstream(file, std::ios::binary) << key;
  std::ofstream(guiRoot + "/preferences/demo.xmlp", std::ios::binary) << "<options/>\n";
  std::ofstream(place + "/data.xbrldb", std::ios::binary) << std::string("SQLite format 3\0", 16);
  std::ofstream(place + "/sub/notes.txt", std::ios::binary) << "attached\n";
  const std::string registry = home_ + "/.config/morvanel/registry.ini";
  {
    TSettingsStore store(registry);
    TMainSettings settings;
    settings.DataPath = guiRoot;
    WriteMainSettings(store, "demo", settings);
  }
  struct Case {
    std::string Log;
    std::string What;
  };
  const auto refused = [&](const Case& c) {
    SCOPED_TRACE(c.Log);
    const bool existed = std::filesystem::exists(c.Log);
    const std::string before = ReadText(c.Log);
    EXPECT_EQ(RunProgram({WriteTask("kept.task", "<message>Готово</message>", "logFilePath=\"" + c.Log + "\"")}), 2)
        << errors_;
    ASSERT_FALSE(Lines(console_).empty()) << errors_;
    EXPECT_EQ(Lines(console_).back(), "ERROR В атрибуте \"logFilePath\" корневого элемента файла задания указан " +
                                          c.What + ": протокол не может быть записан в него");
    EXPECT_EQ(std::filesystem::exists(c.Log), existed);
    EXPECT_TRUE(ReadText(c.Log) == before);
  };
  for (const Case& c : {
           Case{certificates + "/signer.key", "файл сертификатов и ключей \"" + certificates + "/signer.key\""},
           Case{certificates + "/new.log", "файл в папке сертификатов и ключей \"" + certificates + "\""},
           Case{guiRoot + "/preferences/demo.xmlp", "файл настроек \"" + guiRoot + "/preferences/demo.xmlp\""},
           Case{place + "/sub/notes.txt", "файл в папке места данных \"" + place + "\""},
       })
    refused(c);
  // The folder the settings choose instead.
  TSettingsStore(registry).WriteValue(kCertificatesKey, "Folder", chosen);
  refused({chosen + "/chosen.key", "файл сертификатов и ключей \"" + chosen + "/chosen.key\""});
}

// A console whose reader has gone never ends a run: "task | head" whose
// reader ended at once. The run goes on to its end, which its log holds,
// and its exit code says how it ended.
TEST_F(BatchProgram, AConsoleWhoseReaderHasGoneNeverEndsTheRun) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  consolePipe_ = ends[1];
  const std::string task =
      WriteTask("piped.task",
                DemoSettings() + "<importXBRL source=\"" + testing::DemoFolder() + "/data/demo-2024.xbrl\" mode=\"copy\"/>" +
                    "<message>Готово</message>",
                "logFilePath=\"piped.log\"");
  const pid_t pid = Spawn({task}, {}, "piped");
  ::close(ends[1]);
  consolePipe_ = -1;
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Wait(pid, 600s, "piped"), 0);
  const std::vector<std::string> lines = Lines(ReadText(env_ / "piped.log"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Выполнение задания: \"" + task + "\"");
  EXPECT_EQ(lines.back(), "Готово");
  EXPECT_EQ(StoredFacts({"BAL", "PNL", "RCV"}), DemoFileFacts());
}

// "task | tee out" and Ctrl-C: the signal reaches both, tee ends first and
// the program finds its console gone when it says it stopped. The stop line
// is in the log all the same, and the exit code is 2.
TEST_F(BatchProgram, CtrlCThatEndsTeeFirstStillLeavesTheStopLineInTheLog) {
  const std::string task = WriteTask("teed.task",
                                     DemoSettings() + "<importXBRL source=\"" + HeldXbrlFile() +
                                         "\" mode=\"copy\"><model id=\"BAL\"/><model id=\"PNL\"/></importXBRL>"
                                         "<message>После импорта</message>",
                                     "logFilePath=\"teed.log\"");
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
  consolePipe_ = ends[1];
  // Held in its transfer, the run has written its first lines to the pipe;
  // tee reads them and ends, then the program takes the signal.
  const pid_t pid = StartHeld(task, "teed");
  ::close(ends[1]);
  consolePipe_ = -1;
  std::string teed(4096, '\0');
  const ssize_t got = ::read(ends[0], teed.data(), teed.size());
  teed.resize(got > 0 ? static_cast<size_t>(got) : 0);
  ::close(ends[0]);
  ASSERT_GT(pid, 0);
  EXPECT_NE(teed.find("Выполнение задания: \"" + task + "\"\n"), std::string::npos) << teed;
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  WaitUntilTaken(pid, SIGINT);
  Release();
  EXPECT_EQ(Wait(pid, 120s, "teed"), 2);
  const std::vector<std::string> lines = Lines(ReadText(env_ / "teed.log"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "ERROR Задание прервано сигналом завершения во время инструкции \"importXBRL\" (до "
                          "остановки не записана ни одна модель); остальные инструкции не выполнены");
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "После импорта"), lines.end());
}

// A member of a file set removed by a task leaves the set's list and its
// date, as the tree's "Убрать файл" takes it; a name the data folder lacks
// is warned of.
TEST_F(BatchProgram, RemovingASetMemberTakesItOffTheSetAndAMissingNameIsWarnedOf) {
  for (const char* name : {"report-x.txt", "x.txt"}) std::ofstream(env_ / name) << name;
  const auto infos = [&](const char* field) {
    StoredFacts({});
    TProgramModules modules(env_.Options());
    ConnectToDemoYear();
    TStringList values;
    EXPECT_TRUE(Proxy()->GetInstanceInfos(field, values));
    return values;
  };
  ASSERT_EQ(RunProgram({WriteTask("add.task", DemoSettings() + "<addFile source=\"report-x.txt\" setId=\"attachments\"/>"
                                                               "<addFile source=\"x.txt\" setId=\"attachments\"/>")}),
            0)
      << console_;
  ASSERT_EQ(infos("files").Values("attachments"), "report-x.txt,x.txt");
  ASSERT_NE(infos("changed").Values("attachments\\x.txt"), "");

  EXPECT_EQ(RunProgram({WriteTask("remove.task", DemoSettings() + "<removeFile id=\"x.txt\"/><removeFile id=\"gone.txt\"/>"
                                                                  "<message>Дальше</message>")}),
            0)
      << console_;
  EXPECT_NE(console_.find("WARNING Файл \"gone.txt\", указанный в атрибуте \"id\" инструкции \"removeFile\", не найден "
                          "в папке данных"),
            std::string::npos)
      << console_;
  ASSERT_FALSE(Lines(console_).empty()) << errors_;
  EXPECT_EQ(Lines(console_).back(), "Дальше");
  EXPECT_EQ(console_.find("WARNING Файл \"x.txt\""), std::string::npos) << console_;
  EXPECT_EQ(infos("files").Values("attachments"), "report-x.txt");
  EXPECT_EQ(infos("changed").Values("attachments\\x.txt"), "");
  EXPECT_NE(infos("changed").Values("attachments\\report-x.txt"), "");
  EXPECT_FALSE(std::filesystem::exists(dataFolder_ + "x.txt"));
  EXPECT_TRUE(std::filesystem::exists(dataFolder_ + "report-x.txt"));
}

// An XML data file goes into the models its templates place it in, its
// elements known by their local names whatever prefix binds them, and the
// values no template line or column places are counted. A file whose data
// no template can take (no templates, damaged ones, a model the period
// lacks) is an error of its instruction, named with the file, and changes
// nothing.
TEST_F(BatchProgram, AnXmlDataImportThatCannotStoreIsAnErrorAndPrefixesAreRead) {
  ASSERT_EQ(RunProgram({WriteTask("load.task", DemoSettings() + "<importXBRL source=\"" + testing::DemoFolder() +
                                                   "/data/demo-2024.xbrl\" mode=\"copy\"/>")}),
            0)
      << console_;
  const std::string templates = home_ + "/xbrl-reps/preferences/demo.xmlp";
  std::filesystem::create_directories(home_ + "/xbrl-reps/preferences");
  const auto writeTemplates = [&](const std::string& model) {
    std::ofstream(templates, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<options><model id=\"" << model
        << "\"><form id=\"pnl\"><table id=\"main\"><line source=\"REV\" id=\"110\"/><col source=\"sum\" id=\"3\"/>"
           "</table></form></model></options>";
  };
  const std::string prefixed = env_ / "prefixed.xml";
  std::ofstream(prefixed, std::ios::binary)
      << "<r:report xmlns:r=\"urn:x\"><r:form id=\"pnl\"><r:table id=\"main\"><r:line id=\"REV\"><r:col "
         "id=\"sum\">7777</r:col></r:line><r:line id=\"NOPE\"><r:col id=\"sum\">1</r:col></r:line></r:table>"
         "</r:form></r:report>";
  const std::string plain = env_ / "plain.xml";
  std::ofstream(plain, std::ios::binary) << "<report><form id=\"pnl\"><table id=\"main\"><line id=\"REV\"><col "
                                            "id=\"sum\">8888</col></line></table></form></report>";
  const auto task = [&](const std::string& file) {
    return WriteTask("xml.task", DemoSettings() + "<importTxt path=\"" + file +
                                     "\" means=\"instruction\" encoding=\"utf8\" format=\"tab\" "
                                     "listProcessing=\"import\"/><message>Дальше</message>");
  };

  writeTemplates("PNL");
  EXPECT_EQ(RunProgram({task(prefixed)}), 0) << console_;
  EXPECT_NE(console_.find("Предупреждение: не загружено значений файла " + prefixed +
                          ", для которых в шаблоне импорта нет строки или графы модели: 1"),
            std::string::npos)
      << console_;
  const std::set<std::string> before = StoredFacts({"BAL", "PNL", "RCV"});
  EXPECT_EQ(CountFacts(before, "dem:Revenue | ", " | 7777"), 1) << ::testing::PrintToString(before);

  struct Case {
    const char* Name;
    std::string Templates;  // the model of the template; "" none, "damaged"
    std::string Line;
  };
  const std::vector<Case> cases = {
      {"no templates", "",
       "Ошибка: модель для формы pnl и таблицы (списка) main не найдена. Данные этой таблицы не будут загружаться (файл " +
           plain + ")"},
      {"damaged templates", "damaged",
       "Файл шаблонов импорта XML \"" + templates + "\" не может быть прочитан: файл поврежден: "},
      {"a model the period lacks", "XYZ",
       "Ошибка: модель XYZ, указанная в шаблоне импорта для формы pnl и таблицы (списка) main, отсутствует в текущем "
       "периоде. Данные этой таблицы не будут загружаться (файл " + plain + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove(templates);
    if (c.Templates == "damaged")
      std::ofstream(templates) << "<options><model id=\"PNL\">";
    else if (!c.Templates.empty())
      writeTemplates(c.Templates);
    EXPECT_EQ(RunProgram({task(plain)}), 2) << console_;
    const std::vector<std::string> lines = Lines(console_);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(c.Line); }),
              1)
        << console_;
    EXPECT_EQ(console_.find("Cannot"), std::string::npos) << console_;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "ERROR Задание выполнено с ошибками (сообщений об ошибках: 1)") << console_;
    EXPECT_EQ(StoredFacts({"BAL", "PNL", "RCV"}), before);
  }
}

}  // namespace
}  // namespace tarq
