// The 64-bit proxy transport end to end: the real runtimeProxy of this build
// standing in a program folder of the test, talking on a private socket
// folder; commands sent through TtarqXBRLServer with the proxy chosen and no
// runtime in the process. The proxy is started on the first command, started
// again after it was killed, sent the container when its runtime is older,
// and only a proxy of this user is spoken to.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "core/localsocket.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/backupsettings.h"
#include "runtime/runtimecontainer.h"
#include "runtime/runtimelib.h"
#include "runtime/runtimelog.h"
#include "runtime/runtimeproxy.h"
#include "runtime/xbrlserver.h"
#include "tests/runtime/clientfolders.h"
#include "tests/runtime/e2ecommands.h"
#include "tests/runtime/questionscript.h"
#include "tests/runtime/realruntime.h"
#include "tests/xbrlruntime/programprocess.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;
using testing::Exists;
using testing::Fill;
using testing::Holds;
using testing::HoldsPart;
using testing::Text;
using testing::TQuestionScript;
using testing::WaitUntil;

// The proxy program of this build; empty when the build has none.
std::string ProxyProgramOrNone() {
  const std::string program = test::RuntimeProxyProgram();
  if (Exists(program)) return program;
  if (Exists(std::string(TARQ_BINARY_DIR) + "/xbrlruntime/proxy/CMakeFiles/runtimeProxy.dir"))
    throw std::runtime_error("Build the target runtimeProxy before these tests: " + program);
  return {};
}

// A field of /proc/<pid>/stat after the command name: 0 state, 1 parent,
// 3 session.
std::string ProcField(pid_t pid, int field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t end = text.rfind(')');
  if (end == std::string::npos) return {};
  std::string rest = text.substr(end + 2);
  size_t at = 0;
  for (int i = 0; i < field; ++i) at = rest.find(' ', at) + 1;
  return rest.substr(at, rest.find(' ', at) - at);
}

// Gone, or a zombie nobody has reaped yet.
bool Ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  return ProcField(pid, 0) == "Z";
}

class RuntimeProxyEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeLib().Module, nullptr);
    proxyProgram_ = ProxyProgramOrNone();
    if (proxyProgram_.empty()) GTEST_SKIP() << "this build has no runtime proxy";
    program_ = folders_ / "program";
    run_ = folders_ / "run";
    ASSERT_EQ(::mkdir(run_.c_str(), 0700), 0);
    InstallProxy(proxyProgram_);
    options_.ProgramFile = program_ + "/tarqReports";
    options_.SocketFolder = run_;
    InitRuntimeProxy(options_);
    ASSERT_NE(RuntimeProxyLib().process2, nullptr);

    backups_ = folders_ / "backups";
    testing::WriteFile(BackupSettingsFileName(), "[backups]\npath=" + backups_ + "\ninterval=3\n");
    place_ = folders_ / "data/1027700000001/2024-12-31/rep/data.xbrldb";
    server_ = NewClient();
  }

  void TearDown() override {
    server_.reset();
    DoneRuntimeProxy();
    // Every proxy a test started, by its process id: the one serving now
    // and those seen before.
    if (!run_.empty()) ProxyPid();
    for (pid_t pid : proxies_) {
      ::kill(pid, SIGTERM);
      WaitUntil([pid] { return Ended(pid); });
    }
  }

  // The program folder holds the proxy program (a link to the one given).
  void InstallProxy(const std::string& program) {
    std::filesystem::remove_all(program_ + "/proxy");
    std::filesystem::create_directories(program_ + "/proxy");
    std::filesystem::create_symlink(program, program_ + "/proxy/runtimeProxy");
  }

  std::unique_ptr<TtarqXBRLServer> NewClient() {
    TServerOptions options;
    options.UseRuntimeProxy = [] { return true; };
    return std::make_unique<TtarqXBRLServer>(options);
  }

  std::string Socket() const { return run_ + "/tarqXbrlRuntime64"; }

  // The process serving the socket now; 0 when none does.
  pid_t ProxyPid() {
    const int socket = ConnectLocalSocket(Socket());
    if (socket < 0) return 0;
    TPeerCredentials peer;
    const bool known = GetPeerCredentials(socket, peer);
    ::close(socket);
    if (!known) return 0;
    proxies_.insert(peer.Pid);
    return peer.Pid;
  }

  bool Listening() const {
    const int socket = ConnectLocalSocket(Socket());
    if (socket < 0) return false;
    ::close(socket);
    return true;
  }

  // A data file that exists: instance information creates it.
  void MakePlace() { ASSERT_TRUE(server_->SetInstanceInfo("general", "version", "1", place_)); }
  std::string FileOfPlace(const std::string& name) const { return ExtractFilePath(place_) + name; }

  void WriteContainer(const std::string& version) {
    TMemoryStream image, container;
    Fill(image, "an image the proxy never loads");
    WriteRuntimeContainer(image, version, container);
    container.SaveToFile(program_ + "/" + kRuntimeContainer64);
  }

  // A proxy started by the test itself, so that its log can be read.
  std::unique_ptr<test::TProgramProcess> StartOwnProxy() {
    test::TProgramOptions options;
    options.Environment = {{"XDG_RUNTIME_DIR", run_}};
    options.ErrorFile = folders_ / "proxy.err";
    auto proxy = std::make_unique<test::TProgramProcess>(proxyProgram_, options);
    EXPECT_TRUE(proxy->WaitForError("listening on", 10s)) << proxy->ErrorText();
    return proxy;
  }

  testing::TClientFolders folders_;
  std::string proxyProgram_, program_, run_, backups_, place_;
  TRuntimeProxyOptions options_;
  std::unique_ptr<TtarqXBRLServer> server_;
  std::set<pid_t> proxies_;
};

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(RuntimeProxyEndToEnd, TheFirstCommandStartsTheProxyDetached) {
  ASSERT_FALSE(Exists(Socket()));
  MakePlace();
  const pid_t pid = ProxyPid();
  ASSERT_NE(pid, 0);
  EXPECT_NE(pid, ::getpid());
  // Out of this process's session, and not a child it would have to reap.
  EXPECT_NE(ProcField(pid, 3), std::to_string(::getsid(0)));
  EXPECT_NE(ProcField(pid, 3), "");
  EXPECT_NE(ProcField(pid, 1), std::to_string(::getpid()));
  struct stat st {};
  ASSERT_EQ(::lstat(Socket().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Later commands find it listening.
  TStringList infos;
  ASSERT_TRUE(server_->GetInstanceInfos(infos, "version", place_));
  EXPECT_TRUE(Holds(infos, "general=1")) << infos.Text();
  EXPECT_EQ(ProxyPid(), pid);
}

TEST_F(RuntimeProxyEndToEnd, CommandsRoundTrip) {
  TtarqXBRLServer& s = *server_;
  // Models and facts.
  ASSERT_NO_FATAL_FAILURE(testing::ExpectModelAndSave(s, place_, "ООО Ромашка"));
  TMemoryStream facts, noContext;
  ASSERT_TRUE(s.GetFacts(facts, false, noContext, "dem:CompanyName", place_));
  EXPECT_NE(Text(facts).find("ООО Ромашка"), std::string::npos);

  // Instance information and locks.
  ASSERT_TRUE(s.SetInstanceInfo("F1", "comments", "Проверено", place_));
  TStringList lines;
  ASSERT_TRUE(s.GetInstanceInfos(lines, "comments", place_));
  EXPECT_TRUE(Holds(lines, "F1=Проверено")) << lines.Text();
  ASSERT_TRUE(s.Lock("$F1", "pc/joe", place_));
  ASSERT_TRUE(s.GetLocks(lines, place_));
  EXPECT_TRUE(Holds(lines, "$F1=pc/joe")) << lines.Text();
  ASSERT_TRUE(s.Unlock("$F1", place_));
  ASSERT_TRUE(s.GetLocks(lines, place_));
  EXPECT_FALSE(HoldsPart(lines, "$F1")) << lines.Text();

  // Files, larger than one packed block each way.
  testing::ExpectFileRoundTrips(
      s, [&](const std::string& name) { return FileOfPlace(name); }, folders_ / "local.bin");

  // Backups in the folder the client sends with every command.
  ASSERT_TRUE(s.ForceBackup(place_));
  ASSERT_TRUE(s.GetBackups(lines, place_));
  ASSERT_GE(lines.Count(), 1);
  EXPECT_TRUE(Exists(backups_)) << backups_;

  // The runtime itself: the proxy's.
  testing::ExpectRuntimeAndLibrary(s, place_);
  std::string version, platform;
  ASSERT_TRUE(s.GetRuntimeInformation(version, platform, place_));
  EXPECT_EQ(version, GetProxyRuntimeVersion());
  EXPECT_TRUE(s.ReleaseInstance(place_));
}

// Calculation, tests, validation and texts, which the runtime may not know
// yet: an answer, or the runtime's error after the same question as from
// the runtime in the process.
TEST_F(RuntimeProxyEndToEnd, CalculationAndTestCommandsReachTheRuntime) {
  TQuestionScript questions({kIdNo});
  MakePlace();
  testing::ExpectJobCommandsReachTheRuntime(*server_, questions, place_);
}

// The runtime's errors reach the same question as from the runtime in the
// process; "Yes" stops the server.
TEST_F(RuntimeProxyEndToEnd, ErrorsAskAndYesStopsTheServer) {
  TQuestionScript questions({kIdNo, kIdYes});
  TtarqXBRLServer& s = *server_;
  MakePlace();
  const std::string notData = folders_ / "data/notes.txt";
  std::string first;
  ASSERT_NO_FATAL_FAILURE(testing::ExpectRuntimeErrorAsked(s, questions, notData, first));

  TStringList locks;
  EXPECT_THROW(s.GetLocks(locks, notData), ERuntimeAbort);
  EXPECT_TRUE(s.HasFatalError());
  EXPECT_FALSE(s.Lock("$Z", "pc/joe", place_));
}

// The façade waits while another program holds the data file: through the
// proxy too, the busy data file ends the command silently.
TEST_F(RuntimeProxyEndToEnd, ABusyDataFileAbortsSilently) {
  TQuestionScript questions({kIdYes});
  MakePlace();
  testing::ExpectBusyDataFileAbortsSilently(*server_, questions, place_);
}

TEST_F(RuntimeProxyEndToEnd, AKilledProxyIsStartedAgainOnTheNextCommand) {
  MakePlace();
  const pid_t first = ProxyPid();
  ASSERT_NE(first, 0);
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  // The leader of a process shows as ended before its other threads have
  // let go of the socket.
  ASSERT_TRUE(WaitUntil([&] { return Ended(first) && !Listening(); }));

  ASSERT_TRUE(server_->SetInstanceInfo("F1", "user", "ann", place_));
  const pid_t second = ProxyPid();
  EXPECT_NE(second, 0);
  EXPECT_NE(second, first);
  TStringList infos;
  ASSERT_TRUE(server_->GetInstanceInfos(infos, "user", place_));
  EXPECT_TRUE(Holds(infos, "F1=ann")) << infos.Text();
}

TEST_F(RuntimeProxyEndToEnd, ThreadsSendAtOnce) {
  MakePlace();
  constexpr int kThreads = 6;
  constexpr int kRounds = 8;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string name = "T" + IntToStr(t);
      for (int round = 0; round < kRounds; ++round) {
        try {
          TMemoryStream content, back;
          Fill(content, name + ":" + IntToStr(round) + std::string(40000 + t * 1000, 'a' + t));
          const std::string file = FileOfPlace(name + ".bin");
          if (!server_->PutStream(content, file) || !server_->GetStream(back, file) ||
              Text(back) != Text(content))
            ++failures;
          if (!server_->SetInstanceInfo(name, "user", "u" + IntToStr(round), place_)) ++failures;
        } catch (const std::exception& e) {
          ADD_FAILURE() << name << ": " << e.what();
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  TStringList infos;
  ASSERT_TRUE(server_->GetInstanceInfos(infos, "user", place_));
  for (int t = 0; t < kThreads; ++t)
    EXPECT_TRUE(Holds(infos, "T" + IntToStr(t) + "=u" + IntToStr(kRounds - 1))) << infos.Text();
}

// A proxy that never listens: the command fails with the reason instead of
// reading an empty answer as success, and the event is logged. The upgrade
// check gives up at the first proxy it cannot reach.
TEST_F(RuntimeProxyEndToEnd, AProxyThatNeverAnswersFailsTheCommand) {
  InstallProxy("/bin/true");
  WriteContainer("99.0");
  options_.ConnectWait = 100ms;
  options_.StartPause = 200ms;
  InitRuntimeProxy(options_);
  std::vector<std::string> logged;
  const TRuntimeLogSink old =
      SetRuntimeLogSink([&](const std::string& line) { logged.push_back(line); });
  try {
    (void)server_->SetInstanceInfo("F1", "user", "joe", place_);
    ADD_FAILURE() << "no exception";
  } catch (const EPeerError& e) {
    EXPECT_NE(e.Message().find(kProxyUnreachableText), std::string::npos) << e.Message();
  }
  TMemoryStream stream;
  EXPECT_THROW(server_->GetStream(stream, FileOfPlace("a.txt")), EPeerError);  // packed answer
  SetRuntimeLogSink(old);
  // The version asked once, and each command's own try.
  EXPECT_EQ(logged.size(), 3u);
  for (const std::string& line : logged)
    EXPECT_NE(line.find(kProxyUnreachableText), std::string::npos);
  EXPECT_TRUE(ProxyRuntimeChecked());
  EXPECT_FALSE(Exists(place_));
}

TEST_F(RuntimeProxyEndToEnd, WithoutTheProgramTheTableStaysEmpty) {
  std::filesystem::remove_all(program_ + "/proxy");
  InitRuntimeProxy(options_);
  EXPECT_EQ(RuntimeProxyLib().process2, nullptr);
  EXPECT_EQ(RuntimeProxyLib().CreateTaxisParser, nullptr);
  // The command client then has no runtime at all to send to.
  EXPECT_THROW((void)server_->SetInstanceInfo("F1", "user", "joe", place_), Exception);
}

// Only this user's proxy is spoken to: a socket file of another user is
// refused before anything is sent.
TEST_F(RuntimeProxyEndToEnd, ASocketOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
  auto proxy = StartOwnProxy();
  ASSERT_EQ(::chown(Socket().c_str(), 65534, 65534), 0);
  try {
    (void)server_->SetInstanceInfo("F1", "user", "joe", place_);
    ADD_FAILURE() << "no exception";
  } catch (const EPeerError& e) {
    EXPECT_NE(e.Message().find("не принадлежит"), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(Exists(place_));
}

TEST_F(RuntimeProxyEndToEnd, TaxisParsersRunInTheProxy) {
  char buffer[1024];
  std::memset(buffer, 'x', sizeof buffer);
  const int32_t parser = RuntimeProxyLib().CreateTaxisParser("[dem:A] + 2", buffer);
  ASSERT_GT(parser, 0) << buffer;
  EXPECT_EQ(std::string(buffer), "");
  RuntimeProxyLib().AddTaxisParserConcept(parser, "dem:A", "40");
  std::memset(buffer, 'x', sizeof buffer);
  RuntimeProxyLib().RunTaxisParser(parser, buffer);
  EXPECT_EQ(std::string(buffer), "42");
  RuntimeProxyLib().ClearTaxisParser(parser);
  RuntimeProxyLib().AddTaxisParserConcept(parser, "dem:A", "1");
  RuntimeProxyLib().RunTaxisParser(parser, buffer);
  EXPECT_EQ(std::string(buffer), "3");
  RuntimeProxyLib().FreeTaxisParser(parser);
  RuntimeProxyLib().RunTaxisParser(parser, buffer);
  EXPECT_EQ(std::string(buffer), "");

  // A formula that does not parse is refused with the place of the fault.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(RuntimeProxyLib().CreateTaxisParser("[dem:A] +", buffer), 0);
  EXPECT_NE(std::string(buffer), "");
}

// The container beside the program against the proxy's runtime: an older
// runtime is sent the container, in two rounds, once per process.
TEST_F(RuntimeProxyEndToEnd, AnOlderProxyRuntimeIsSentTheContainerTwiceOnce) {
  auto proxy = StartOwnProxy();
  WriteContainer("99.0");
  MakePlace();
  EXPECT_TRUE(ProxyRuntimeChecked());
  EXPECT_TRUE(WaitUntil([&] { return Occurrences(proxy->ErrorText(), "upgrade refused") == 2; }))
      << proxy->ErrorText();
  TStringList infos;
  ASSERT_TRUE(server_->GetInstanceInfos(infos, "version", place_));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Occurrences(proxy->ErrorText(), "upgrade refused"), 2u) << proxy->ErrorText();
}

TEST_F(RuntimeProxyEndToEnd, ANewerProxyRuntimeIsNotSentTheContainer) {
  auto proxy = StartOwnProxy();
  WriteContainer("0.0");
  MakePlace();
  EXPECT_TRUE(ProxyRuntimeChecked());
  EXPECT_EQ(Occurrences(proxy->ErrorText(), "upgrade refused"), 0u) << proxy->ErrorText();
}

TEST_F(RuntimeProxyEndToEnd, WithoutAContainerTheCheckWaitsForOne) {
  auto proxy = StartOwnProxy();
  MakePlace();
  EXPECT_FALSE(ProxyRuntimeChecked());
  WriteContainer("99.0");
  TStringList infos;
  ASSERT_TRUE(server_->GetInstanceInfos(infos, "version", place_));
  EXPECT_TRUE(ProxyRuntimeChecked());
  EXPECT_TRUE(WaitUntil([&] { return Occurrences(proxy->ErrorText(), "upgrade refused") == 2; }))
      << proxy->ErrorText();
}

}  // namespace
}  // namespace tarq
