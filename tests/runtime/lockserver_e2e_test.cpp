// The lock-server transport end to end: the real lock server started as a
// process on a free loopback port, every command sent through
// TtarqXBRLServer to a data root "\\\127.0.0.1:port\...", two clients that
// meet on the same locks, and a server killed while a command waits.
#include <dlfcn.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <thread>

#include "platform/stringlist.h"
#include "runtime/heldlocks.h"
#include "runtime/lockservercheck.h"
#include "runtime/socketcmdclient.h"
#include "runtime/xbrlserver.h"
#include "tests/platform/tempdir.h"
#include "tests/runtime/clientfolders.h"
#include "tests/runtime/e2ecommands.h"
#include "tests/runtime/lockserverprocess.h"
#include "tests/xbrlruntime/programprocess.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;
using testing::Fill;
using testing::Holds;
using testing::HoldsPart;
using testing::Text;
using testing::TLockServerProcess;
using testing::TQuestionScript;

constexpr char kLockedPlace[] = "1027700000001\\2024-12-31\\rep\\data.xbrldb";

// When the server last renewed key, read from the place's data file the way
// any other program would (through SQLite's C entries); 0 when it holds no
// such key.
double RenewedAt(const std::string& file, const std::string& key) {
  void* library = ::dlopen("libsqlite3.so.0", RTLD_NOW);
  if (library == nullptr) return 0;
  using TOpen = int (*)(const char*, void**, int, const char*);
  using TPrepare = int (*)(void*, const char*, int, void**, const char**);
  using TBind = int (*)(void*, int, const char*, int, void (*)(void*));
  using TStep = int (*)(void*);
  using TColumn = double (*)(void*, int);
  using TClose = int (*)(void*);
  auto open = reinterpret_cast<TOpen>(::dlsym(library, "sqlite3_open_v2"));
  auto prepare = reinterpret_cast<TPrepare>(::dlsym(library, "sqlite3_prepare_v2"));
  auto bind = reinterpret_cast<TBind>(::dlsym(library, "sqlite3_bind_text"));
  auto step = reinterpret_cast<TStep>(::dlsym(library, "sqlite3_step"));
  auto column = reinterpret_cast<TColumn>(::dlsym(library, "sqlite3_column_double"));
  auto finalize = reinterpret_cast<TClose>(::dlsym(library, "sqlite3_finalize"));
  auto close = reinterpret_cast<TClose>(::dlsym(library, "sqlite3_close"));
  double renewed = 0;
  void* db = nullptr;
  constexpr int kReadOnly = 1, kRow = 100;
  if (open && prepare && bind && step && column && finalize && close &&
      open(file.c_str(), &db, kReadOnly, nullptr) == 0) {
    void* statement = nullptr;
    if (prepare(db, "SELECT renewed FROM locks WHERE key = ?", -1, &statement, nullptr) == 0) {
      bind(statement, 1, key.c_str(), -1, reinterpret_cast<void (*)(void*)>(-1));
      if (step(statement) == kRow) renewed = column(statement, 0);
      finalize(statement);
    }
  }
  if (db != nullptr && close != nullptr) close(db);
  ::dlclose(library);
  return renewed;
}

class LockServerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TLockServerProcess::Program().empty()) GTEST_SKIP() << "this build has no lock server";
    std::filesystem::create_directories(dir_.File("root"));
    Start(0);
  }

  // Starts the server on the port, or on a free one for 0.
  void Start(uint16_t port) {
    server_.reset();
    test::TProgramOptions options;
    options.Args = {"--root", dir_.File("root"), "--port", std::to_string(port),
                    "--backups", dir_.File("backups")};
    options.ErrorFile = dir_.File("server" + std::to_string(++starts_) + ".err");
    server_ = std::make_unique<test::TProgramProcess>(TLockServerProcess::Program(), options);
    ASSERT_TRUE(server_->WaitForError(" port ", 10s)) << server_->ErrorText();
    const std::string text = server_->ErrorText();
    const size_t at = text.find(" port ") + 6;
    port_ = 0;
    std::from_chars(text.data() + at, text.data() + text.size(), port_);
    ASSERT_NE(port_, 0) << text;
  }

  std::string Root() const { return "\\\\\\127.0.0.1:" + std::to_string(port_); }
  std::string Place(const std::string& path = kLockedPlace) const { return Root() + "\\" + path; }

  std::unique_ptr<TtarqXBRLServer> NewClient(
      std::chrono::steady_clock::duration keepAlive = kKeepAliveInterval) {
    TSocketCmdClientOptions transport;
    transport.TargetLibName = [] { return std::string("demo.plib"); };
    transport.AnswerTimeout = 30s;
    TServerOptions options;
    options.MakeRemoteClient = [transport](TtarqXBRLServer& owner) {
      return std::make_unique<TSocketCmdClient>(&owner, transport);
    };
    options.KeepAliveInterval = keepAlive;
    return std::make_unique<TtarqXBRLServer>(options);
  }

  testing::TClientFolders folders_;
  test::TempDir dir_;
  std::unique_ptr<test::TProgramProcess> server_;
  uint16_t port_ = 0;
  int starts_ = 0;
};

TEST_F(LockServerEndToEnd, CheckOfTheRealServer) {
  std::string version, error;
  CheckLockServerVersion(Place(), "3.2", version, error);
  EXPECT_EQ(error, "");
  EXPECT_FALSE(version.empty());
  EXPECT_EQ(CheckLockServer(Root(), "99.0"),
            "Для работы программы требуется обновить сервер блокировок\r\nдо версии \"99.0\". "
            "Текущая версия \"" + version + "\"");
}

TEST_F(LockServerEndToEnd, ModelsAndFacts) {
  auto client = NewClient();
  TtarqXBRLServer& s = *client;
  const std::string place = Place();
  ASSERT_NO_FATAL_FAILURE(testing::ExpectModelAndSave(s, place, "ООО Ромашка"));
  TMemoryStream block;
  Fill(block, testing::Instance("ООО Ромашка"));
  ASSERT_TRUE(s.PutXbrl("", block, nullptr, place));
  ASSERT_NO_FATAL_FAILURE(testing::ExpectFactsWrittenBack(s, place, "ООО Ромашка", "F1"));
  EXPECT_TRUE(s.ReleaseInstance(place));
}

TEST_F(LockServerEndToEnd, InformationFilesBackupsAndRuntime) {
  auto client = NewClient();
  TtarqXBRLServer& s = *client;
  const std::string place = Place();
  ASSERT_TRUE(s.SetInstanceInfo("F1", "comments", "Проверено", place));
  TStringList infos;
  ASSERT_TRUE(s.GetInstanceInfos(infos, "comments", place));
  EXPECT_TRUE(Holds(infos, "F1=Проверено")) << infos.Text();

  // Files named as the place, "\" in their paths as the system writes them.
  testing::ExpectFileRoundTrips(
      s, [&](const std::string& name) { return Place("1027700000001\\2024-12-31\\rep\\" + name); },
      folders_ / "local.bin");

  ASSERT_TRUE(s.ForceBackup(place));
  TStringList names;
  ASSERT_TRUE(s.GetBackups(names, place));
  ASSERT_GE(names.Count(), 1);
  std::string archive;
  ASSERT_TRUE(s.GetBackupToFile(archive, "", names[0], place));
  TMemoryStream zip;
  zip.LoadFromFile(archive);
  EXPECT_TRUE(Text(zip).starts_with("PK"));
  ASSERT_TRUE(s.PutBackup("", zip, place));
  ASSERT_TRUE(s.RestoreBackup(names[0], false, place));
  std::string folder;
  ASSERT_TRUE(s.GetBackupPath(folder, place));
  int32_t minutes = -1;
  ASSERT_TRUE(s.GetBackupInterval(minutes, place));
  EXPECT_GT(minutes, 0);

  testing::ExpectRuntimeAndLibrary(s, place);
}

// Commands the server may not take (backup settings belong to the server;
// the runtime may not know a job or text command yet): whatever it answers
// reaches the caller, as a result or as its error after the question.
TEST_F(LockServerEndToEnd, CommandsTheServerMayRefuseReachTheCaller) {
  TQuestionScript questions({kIdNo});
  auto client = NewClient();
  TtarqXBRLServer& s = *client;
  const std::string place = Place();
  ASSERT_TRUE(s.SetInstanceInfo("general", "version", "1", place));
  testing::TJobCommandArgs args;
  testing::TNamedCommands commands = testing::JobAndTextCommands(s, place, args);
  commands.insert(commands.begin(),
                  {{"SET_BACKUP_PATH", [&] { return s.SetBackupPath("/elsewhere", place); }},
                   {"SET_BACKUP_INTERVAL", [&] { return s.SetBackupInterval(30, place); }}});
  testing::ExpectAnsweredOrAsked(commands, questions, "Ошибка сервера блокировок",
                                 [](const std::string& error) {
                                   return error + "\r\nПрервать работу программы ?";
                                 });
  EXPECT_FALSE(s.HasFatalError());
}

TEST_F(LockServerEndToEnd, TwoClientsSeeEachOtherAsHolders) {
  auto ann = NewClient();
  auto bob = NewClient();
  const std::string place = Place();
  ASSERT_TRUE(ann->Lock("$F1\t$F2", "pc1/ann", place));
  // Bob asks for a key Ann holds, and takes one nobody holds.
  ASSERT_TRUE(bob->Lock("$F2\t$F3", "pc2/bob", place));

  for (TtarqXBRLServer* client : {ann.get(), bob.get()}) {
    TStringList locks;
    ASSERT_TRUE(client->GetLocks(locks, place));
    EXPECT_TRUE(Holds(locks, "$F1=pc1/ann")) << locks.Text();
    EXPECT_TRUE(Holds(locks, "$F2=pc1/ann")) << locks.Text();
    EXPECT_TRUE(Holds(locks, "$F3=pc2/bob")) << locks.Text();
  }
  ASSERT_TRUE(ann->Unlock("$F1\t$F2", place));
  TStringList locks;
  ASSERT_TRUE(bob->GetLocks(locks, place));
  EXPECT_FALSE(HoldsPart(locks, "$F1")) << locks.Text();
  EXPECT_TRUE(Holds(locks, "$F3=pc2/bob")) << locks.Text();
}

// Users behind one router, VPN gateway or SSH tunnel reach the server from
// one address: an UNLOCK lets go only of its own owner's keys.
TEST_F(LockServerEndToEnd, AnUnlockFromTheSameAddressFreesOnlyItsOwnersKeys) {
  auto ann = NewClient();
  auto bob = NewClient();
  const std::string place = Place();
  ASSERT_TRUE(ann->Lock("$F1\t$F2", "pc1/ann", place));
  ASSERT_TRUE(bob->Lock("$F3", "pc2/bob", place));
  // Bob closes windows on Ann's model and on his own.
  ASSERT_TRUE(bob->Unlock("$F1\t$F3", place));
  TStringList locks;
  ASSERT_TRUE(ann->GetLocks(locks, place));
  EXPECT_EQ(locks.Text(), "$F1=pc1/ann\r\n$F2=pc1/ann\r\n");
  ASSERT_TRUE(ann->Unlock("$F1\t$F2", place));
  ASSERT_TRUE(bob->GetLocks(locks, place));
  EXPECT_EQ(locks.Count(), 0) << locks.Text();
}

// A key another user holds is refused in the LOCK's answer, and the
// refused client does not renew it: it never takes the key over unseen once
// its holder lets it go.
TEST_F(LockServerEndToEnd, ALockAnotherUserHoldsIsRefusedAndNeverRenewed) {
  auto ann = NewClient();
  auto bob = NewClient(100ms);
  const std::string place = Place();
  const std::string dataFile = dir_.File("root") + "/1027700000001/2024-12-31/rep/data.xbrldb";
  ASSERT_TRUE(ann->Lock("$F1\t$F2", "pc1/ann", place));
  TStringList refused;
  ASSERT_TRUE(bob->Lock("$F2\t$F3", "pc2/bob", place, &refused));
  EXPECT_EQ(refused.Text(), "$F2=pc1/ann\r\n");
  ASSERT_TRUE(bob->Lock("$F3", "pc2/bob", place, &refused));
  EXPECT_EQ(refused.Count(), 0) << refused.Text();

  ASSERT_TRUE(ann->Unlock("$F1\t$F2", place));
  // Bob's keep-alive renews what he holds, several times over.
  const double taken = RenewedAt(dataFile, "$F3");
  ASSERT_GT(taken, 0);
  int renewals = 0;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  for (double last = taken; renewals < 3 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(20ms);
    const double now = RenewedAt(dataFile, "$F3");
    if (now > last) {
      ++renewals;
      last = now;
    }
  }
  ASSERT_EQ(renewals, 3);
  TStringList locks;
  ASSERT_TRUE(ann->GetLocks(locks, place));
  EXPECT_FALSE(HoldsPart(locks, "$F2")) << locks.Text();
  EXPECT_TRUE(Holds(locks, "$F3=pc2/bob")) << locks.Text();
}

TEST_F(LockServerEndToEnd, KeepAliveAndReleaseAreSeenAtTheServer) {
  auto bob = NewClient();
  const std::string place = Place();
  const std::string dataFile = dir_.File("root") + "/1027700000001/2024-12-31/rep/data.xbrldb";
  {
    auto ann = NewClient(100ms);
    ASSERT_TRUE(ann->Lock("$F1", "pc1/ann", place));
    const double taken = RenewedAt(dataFile, "$F1");
    ASSERT_GT(taken, 0);
    double renewed = taken;
    for (int i = 0; i < 500 && renewed <= taken; ++i) {
      std::this_thread::sleep_for(20ms);
      renewed = RenewedAt(dataFile, "$F1");
    }
    EXPECT_GT(renewed, taken);
    TStringList locks;
    ASSERT_TRUE(bob->GetLocks(locks, place));
    EXPECT_TRUE(Holds(locks, "$F1=pc1/ann")) << locks.Text();
  }
  // Ann's client is gone, and her lock with it.
  TStringList locks;
  ASSERT_TRUE(bob->GetLocks(locks, place));
  EXPECT_FALSE(HoldsPart(locks, "$F1")) << locks.Text();
  EXPECT_EQ(RenewedAt(dataFile, "$F1"), 0);
}

TEST_F(LockServerEndToEnd, KilledServerFailsTheCommandAndALaterOneReconnects) {
  auto client = NewClient();
  const std::string place = Place();
  ASSERT_TRUE(client->SetInstanceInfo("F1", "user", "ann", place));

  // The server stops in the middle: the request has gone out, the answer
  // never comes.
  ASSERT_EQ(::kill(server_->Pid(), SIGSTOP), 0);
  std::string error;
  std::thread waiting([&] {
    try {
      (void)client->SetInstanceInfo("F1", "user", "bob", place);
      error = "no exception";
    } catch (const EAbort&) {
      error = "silent abort";
    } catch (const Exception& e) {
      error = e.Message();
    }
  });
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(::kill(server_->Pid(), SIGKILL), 0);
  waiting.join();
  EXPECT_TRUE(error.starts_with("127.0.0.1:" + std::to_string(port_) + " ")) << error;

  // While it is down, commands fail at once with the address.
  TStringList infos;
  EXPECT_THROW(client->GetInstanceInfos(infos, "user", place), Exception);

  // Back on the same port: the next command goes out on a new connection.
  Start(port_);
  ASSERT_TRUE(client->GetInstanceInfos(infos, "user", place));
  EXPECT_TRUE(Holds(infos, "F1=ann")) << infos.Text();
  EXPECT_FALSE(client->HasFatalError());
}

}  // namespace
}  // namespace tarq
