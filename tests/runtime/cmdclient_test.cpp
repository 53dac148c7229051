/*
 * Tests the command client behind TtarqXBRLServer against a fake runtime that records each call
 * and answers through a handler set with SetHandler. The tests cover what a command carries (the
 * data root and the backup settings) and how bodies are packed into size-prefixed blocks. They
 * check how a runtime error reported through the callback becomes a question and then an exception
 * or a lasting fatal error. They also show that such an error stays with its own call across
 * threads, what happens with no runtime loaded, when the proxy takes commands, and how a backup
 * share is mounted through a scripted gio and unmounted.
 */
#include "runtime/cmdclient.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "core/password.h"
#include "platform/endian.h"
#include "platform/stringlist.h"
#include "runtime/backupsettings.h"
#include "runtime/datapath.h"
#include "runtime/netfolders.h"
#include "runtime/xbrlserver.h"
#include "tests/runtime/clientfolders.h"
#include "tests/runtime/fakeruntime.h"
#include "tests/runtime/questionscript.h"

namespace tarq {
namespace {

using testing::TClientFolders;
using testing::TFakeCall;
using testing::TFakeRuntime;
using testing::TQuestionScript;

constexpr char kClientPlace[] = "/srv/xbrl-reps/1027700132195/2024-12-31/rep/data.xbrldb";
// The text the runtime reports for a busy data file; with it the client aborts only that command
// and asks nothing.
constexpr char kBusy[] = "SQLite: Database file is busy by other process (data.xbrldb)";

using TReport = std::function<void(const std::string&)>;

// An error record is a one-byte tagError followed by the text in UTF-8.
void WriteErrorItem(TtarqWriter& answer, const std::string& text) {
  answer.Stream().WriteBuffer(&tagError, 1);
  WriteUtf8Text(text, answer.Stream());
}

// A runtime that fails every command the way ours does: the callback with the
// text, and an answer made of the error record.
void FailWith(TFakeRuntime& runtime, const std::string& text) {
  // The text is captured by value because the handler runs after FailWith has returned.
  runtime.SetHandler([text](const TFakeCall&, TtarqWriter& answer, const TReport& report) {
    report(text);
    WriteErrorItem(answer, text);
  });
}

class CmdClientTest : public ::testing::Test {
 protected:
  // Writes the file the server reads its backup settings from, so only servers made after this
  // call see the new settings.
  void WriteLocksIni(const std::string& text) {
    const std::string file = BackupSettingsFileName();
    testing::WriteFile(file, text);
  }

  TClientFolders folders_;
  // Every command of a server made in a test lands here unless the proxy is chosen and installed.
  TFakeRuntime runtime_;
};

TEST_F(CmdClientTest, ProcessTwoGetsTheFixedRootAndTheBackupSettings) {
  {
    // Each server lives in its own block, so the second is made only after the settings file
    // exists.
    TtarqXBRLServer server;
    EXPECT_TRUE(server.ForceBackup(kClientPlace));
  }
  // Quotes around the path are dropped, and of the two interval keys the first one, 30, is the one
  // used.
  WriteLocksIni("; backups\r\n[Backups]\r\nPath = \"/mnt/backups\"\r\ninterval=30\r\ninterval=45\r\n");
  {
    TtarqXBRLServer server;
    EXPECT_TRUE(server.ForceBackup(kClientPlace));
  }
  const std::vector<TFakeCall> calls = runtime_.Calls();
  ASSERT_EQ(calls.size(), 2u);
  for (const TFakeCall& call : calls) {
    EXPECT_EQ(call.Command, "FORCE_BACKUP");
    EXPECT_EQ(call.Reserved, 0);
    // The root is the same for every command even though the place lies under /srv.
    EXPECT_EQ(call.DataRoot, "c:\\xbrl-reps");
  }
  // With no settings file the folder and interval fall back to the data path's backups folder and
  // 15 minutes.
  EXPECT_EQ(calls[0].BackupFolder, DefaultDataPath() + "/backups");
  EXPECT_EQ(calls[0].BackupInterval, 15);
  EXPECT_EQ(calls[1].BackupFolder, "/mnt/backups");
  EXPECT_EQ(calls[1].BackupInterval, 30);
}

// Walks the blocks of a packed body: their packed sizes, checked against the
// end of the body.
std::vector<uint32_t> BlockSizes(const std::string& packed) {
  // Each block is a 4-byte little-endian packed size followed by that many bytes, so a single
  // 10-byte block gives a 14-byte body and the sizes {10}.
  std::vector<uint32_t> sizes;
  size_t pos = 0;
  while (pos < packed.size()) {
    EXPECT_LE(pos + 4, packed.size());
    const uint32_t size = GetLE32(reinterpret_cast<const uint8_t*>(packed.data() + pos));
    pos += 4 + size;
    // A header or block that runs past the end fails here, and the loop then stops because pos has
    // passed the size.
    EXPECT_LE(pos, packed.size());
    sizes.push_back(size);
  }
  return sizes;
}

TEST_F(CmdClientTest, PackedBodiesTravelInBlocksOfAtMost32KiB) {
  // Half noise, half text: blocks that pack well and blocks that do not.
  std::string content(100000, '\0');
  // A fixed seed keeps the noise, and so the packed sizes, the same on every run.
  std::mt19937 random(12);
  // The first 50000 bytes are random, and the rest repeat the first 8 bytes of the literal, which
  // pack well.
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = i < 50000 ? static_cast<char>(random()) : "Выручка "[i % 8];
  // Only the read command gets the content back; the put command gets an empty answer.
  runtime_.SetHandler([&](const TFakeCall& call, TtarqWriter& answer, auto&) {
    if (call.Command == "^GET_STREAM") {
      TMemoryStream stream;
      stream.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
      answer.WriteStream(stream);
    }
  });
  TtarqXBRLServer server;
  TMemoryStream sent;
  sent.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
  ASSERT_TRUE(server.PutStream(sent, "/data/big.bin"));
  const TFakeCall call = runtime_.Calls().back();
  const std::vector<uint32_t> sizes = BlockSizes(call.RawRequest);
  // The plain body is 100023 bytes, so blocks of at most 32768 plain bytes need ceil(100023 /
  // 32768) = 4 blocks.
  EXPECT_GE(sizes.size(), 4u);
  for (uint32_t size : sizes) EXPECT_LE(size, 0x8000u);
  // The 23 bytes beyond the content are the 13 bytes of "/data/big.bin" plus two one-byte and two
  // four-byte fields.
  EXPECT_EQ(call.PlainRequest.size(), content.size() + 1 + 4 + 13 + 1 + 4);
  // Packing is deterministic, so the test's own packer must give exactly the bytes that were sent.
  EXPECT_EQ(call.RawRequest, testing::PackCommandBody(call.PlainRequest));

  TMemoryStream received;
  ASSERT_TRUE(server.GetStream(received, "/data/big.bin"));
  EXPECT_EQ(std::string(static_cast<const char*>(received.Memory()), received.Size()), content);
}

TEST_F(CmdClientTest, ARuntimeErrorAnsweredNoRaisesTheAnswersErrors) {
  // The script answers No to the one question it expects.
  TQuestionScript questions({kIdNo});
  FailWith(runtime_, "Нет модели F1");
  TtarqXBRLServer server;
  std::string id = "old";
  try {
    (void)server.GetModelId(id, "F1", "1.0", kClientPlace);
    ADD_FAILURE() << "no exception";
  } catch (const EPeerError& e) {
    EXPECT_EQ(e.Message(), "\r\nНет модели F1");
  }
  // The out id is cleared when the command fails, so "old" does not survive.
  EXPECT_EQ(id, "");
  ASSERT_EQ(questions.Asked().size(), 1u);
  EXPECT_EQ(questions.Asked()[0].Caption, "Ошибка XBRL-библиотеки");
  EXPECT_EQ(questions.Asked()[0].Text, "Нет модели F1\r\nПрервать работу программы ?");
  EXPECT_EQ(questions.Asked()[0].Flags, kMbYesNo | kMbIconQuestion);
  // Answering No leaves no fatal error, so the next command still reaches the runtime.
  EXPECT_FALSE(server.HasFatalError());

  // "No" lets the command go on: an answer that still has its items is read.
  runtime_.SetHandler([](const TFakeCall&, TtarqWriter& answer, const TReport& report) {
    report("Предупреждение");
    answer.WriteString("M1");
  });
  EXPECT_TRUE(server.GetModelId(id, "F1", "1.0", kClientPlace));
  EXPECT_EQ(id, "M1");
  // Both commands reached the runtime.
  EXPECT_EQ(runtime_.CallCount(), 2u);
}

TEST_F(CmdClientTest, ARuntimeErrorAnsweredYesStopsEveryLaterCommand) {
  TQuestionScript questions({kIdYes});
  FailWith(runtime_, "Файл данных повреждён");
  TtarqXBRLServer server;
  try {
    (void)server.SetInstanceInfo("F1", "user", "joe", kClientPlace);
    ADD_FAILURE() << "no exception";
  } catch (const EAbort& e) {
    // The exception is caught through its EAbort base, but its real type must be ERuntimeAbort.
    EXPECT_NE(dynamic_cast<const ERuntimeAbort*>(&e), nullptr);
    EXPECT_EQ(e.Message(), "Файл данных повреждён");
  }
  // The server keeps the text as its fatal error after the user answers Yes.
  EXPECT_EQ(server.FatalError(), "Файл данных повреждён");

  TStringList locks;
  locks.Add("old");
  // After a fatal error, GetLocks fails and still empties the list it was given.
  EXPECT_FALSE(server.GetLocks(locks, kClientPlace));
  EXPECT_EQ(locks.Count(), 0);
  EXPECT_FALSE(server.Lock("$F1", "pc/joe", kClientPlace));
  // Neither later command reaches the runtime, and no second question is asked.
  EXPECT_EQ(runtime_.CallCount(), 1u);
  EXPECT_EQ(questions.Asked().size(), 1u);
}

TEST_F(CmdClientTest, ABusyDataFileAbortsTheOneCommandWithoutAQuestion) {
  TQuestionScript questions({kIdYes});
  FailWith(runtime_, kBusy);
  TtarqXBRLServer server;
  TMemoryStream facts, context;
  try {
    (void)server.GetFacts(facts, false, context, "morvanel", kClientPlace);
    ADD_FAILURE() << "no exception";
  } catch (const ERuntimeAbort& e) {
    EXPECT_EQ(e.Message(), kBusy);
  }
  // The script would answer Yes, but a busy file never asks.
  EXPECT_TRUE(questions.Asked().empty());
  EXPECT_FALSE(server.HasFatalError());

  // The busy error left no fatal state, so the next command answers normally.
  runtime_.SetHandler([](const TFakeCall&, TtarqWriter& answer, auto&) { answer.WriteInteger(30); });
  int32_t minutes = 0;
  EXPECT_TRUE(server.GetBackupInterval(minutes, kClientPlace));
  EXPECT_EQ(minutes, 30);
}

TEST_F(CmdClientTest, WithoutAnAnswererARuntimeErrorIsAnsweredNo) {
  FailWith(runtime_, "Ошибка");
  TtarqXBRLServer server;
  // With no question service set, the answer counts as No, so the error is raised as EPeerError.
  EXPECT_THROW(server.ForceBackup(kClientPlace), EPeerError);
  EXPECT_FALSE(server.HasFatalError());

  // An answerer that fails counts as No too.
  const TQuestionService old = SetQuestionService(
      [](const std::string&, const std::string&, unsigned) -> int { throw Exception("no window"); });
  EXPECT_THROW(server.ForceBackup(kClientPlace), EPeerError);
  EXPECT_FALSE(server.HasFatalError());
  // Restores the service that was set before, as returned by the first call.
  SetQuestionService(old);
}

// One thread's command ends on a busy data file while another thread's
// command is inside process2 at the same moment: only the first aborts.
TEST_F(CmdClientTest, AnErrorOfOneCallNeverReachesAnotherThreadsCall) {
  std::mutex mutex;
  std::condition_variable changed;
  bool otherEntered = false;
  bool reported = false;
  // The GET_LOCKS call marks itself as entered and then waits until the other call has reported.
  // The other call waits for that mark, reports the busy text with the mutex released, and then
  // wakes GET_LOCKS, so both calls are inside the runtime at once.
  runtime_.SetHandler([&](const TFakeCall& call, TtarqWriter& answer, const TReport& report) {
    std::unique_lock lock(mutex);
    if (call.Command == "GET_LOCKS") {
      otherEntered = true;
      changed.notify_all();
      changed.wait(lock, [&] { return reported; });
      TStringList locks;
      locks.Add("$F1=pc/joe");
      answer.WriteStrings(&locks);
    } else {
      changed.wait(lock, [&] { return otherEntered; });
      lock.unlock();
      report(kBusy);
      lock.lock();
      reported = true;
      changed.notify_all();
    }
  });
  TtarqXBRLServer server;
  TStringList locks;
  bool listed = false;
  std::thread other([&] { listed = server.GetLocks(locks, kClientPlace); });
  EXPECT_THROW(server.ForceBackup(kClientPlace), ERuntimeAbort);
  other.join();
  // The busy report belongs to ForceBackup alone, so GetLocks on the other thread still succeeds
  // and reads its answer.
  EXPECT_TRUE(listed);
  ASSERT_EQ(locks.Count(), 1);
  EXPECT_EQ(locks[0], "$F1=pc/joe");
}

TEST_F(CmdClientTest, WithoutARuntimeALocalCommandRaises) {
  const TRuntimeLib saved = RuntimeLib();
  // An empty TRuntimeLib stands for a runtime that is not loaded; the saved one is put back at the
  // end.
  RuntimeLib() = TRuntimeLib();
  TtarqXBRLServer server;
  try {
    (void)server.ForceBackup(kClientPlace);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "XBRL-библиотека не загружена");
  }
  RuntimeLib() = saved;
}

TEST_F(CmdClientTest, TheProxyTakesCommandsOnlyWhenChosenAndInstalled) {
  bool useProxy = true;
  TServerOptions options;
  // The choice is asked again for each command, so changing useProxy at 276 redirects the very
  // next one.
  options.UseRuntimeProxy = [&] { return useProxy; };
  {
    // Chosen but not installed: the runtime in this process.
    TtarqXBRLServer server(options);
    // The proxy is chosen but has no library yet, so the command goes to the runtime in this
    // process.
    EXPECT_TRUE(server.ReleaseInstance(kClientPlace));
    EXPECT_EQ(runtime_.CallCount(), 1u);
  }
  // Making a fake on RuntimeProxyLib installs it as the proxy.
  TFakeRuntime proxy(RuntimeProxyLib());
  {
    TtarqXBRLServer server(options);
    EXPECT_TRUE(server.ReleaseInstance(kClientPlace));
    EXPECT_EQ(proxy.CallCount(), 1u);
    useProxy = false;
    EXPECT_TRUE(server.ReleaseInstance(kClientPlace));
    EXPECT_EQ(proxy.CallCount(), 1u);
    EXPECT_EQ(runtime_.CallCount(), 2u);
  }
  EXPECT_EQ(proxy.Calls()[0].Command, "RELEASE_INSTANCE");
}

// A stand-in for "gio mount" that mounts without asking anything: it makes
// the share's folder under the gvfs folder and removes it on "-u".
class BackupShareTest : public CmdClientTest {
 protected:
  void SetUp() override {
    gvfs_ = folders_ / "gvfs";
    // The gvfs folder is where the script creates the share's mount folder.
    ASSERT_EQ(mkdir(gvfs_.c_str(), 0700), 0);
    const std::string mount = gvfs_ + "/smb-share:server=filesrv,share=backups,user=joe";
    // The script appends its arguments to gio.log, removes the mount when its second argument is
    // -u, and otherwise creates the mount with a daily subfolder.
    const std::string script = "#!/bin/sh\n"
                               "echo \"$@\" >> '" + (folders_ / "gio.log") + "'\n"
                               "if [ \"$2\" = -u ]; then rm -rf '" + mount + "'; exit 0; fi\n"
                               "mkdir -p '" + mount + "/daily'\n";
    testing::WriteFile(folders_ / "gio", script);
    ASSERT_EQ(chmod((folders_ / "gio").c_str(), 0700), 0);
    TNetworkFolderSetup setup;
    setup.MountCommand = folders_ / "gio";
    setup.GvfsFolder = gvfs_;
    setup.TimeoutMs = 10000;
    // SetNetworkFolderSetup returns the previous setup, which TearDown puts back.
    oldSetup_ = SetNetworkFolderSetup(setup);
    mount_ = mount;
  }
  void TearDown() override { SetNetworkFolderSetup(oldSetup_); }

  std::string gvfs_;
  std::string mount_;
  TNetworkFolderSetup oldSetup_;
};

TEST_F(BackupShareTest, AShareFolderWithALoginIsConnectedForTheClientsLife) {
  // A UNC path with a user and an encoded password makes the client mount the share.
  WriteLocksIni("[backups]\npath=\\\\filesrv\\backups\\daily\nuser=joe\npassword=" +
                EncodePassword("pw") + "\n");
  {
    TCmdClient client(kRuntimeContainer32, nullptr);
    EXPECT_TRUE(client.ShareConnected());
    EXPECT_EQ(client.BackupsPath(), "\\\\filesrv\\backups\\daily");
    EXPECT_TRUE(testing::IsFolderPath(mount_));
    TtarqXBRLServer server;
    // The runtime gets the folder where the share shows on this computer.
    EXPECT_TRUE(server.ForceBackup(kClientPlace));
    // The runtime receives the local mount folder plus the path's remainder instead of the UNC
    // path.
    EXPECT_EQ(runtime_.Calls().back().BackupFolder, mount_ + "/daily");
  }
  // Only the client that connected the share disconnects it.
  EXPECT_FALSE(testing::IsFolderPath(mount_));
  const std::string log = testing::ReadFile(folders_ / "gio.log").value_or("");
  EXPECT_NE(log.find("mount smb://joe@filesrv/backups"), std::string::npos) << log;
  EXPECT_NE(log.find("mount -u"), std::string::npos) << log;

  // Without a login nothing is connected.
  WriteLocksIni("[backups]\npath=\\\\filesrv\\backups\\daily\n");
  // Without a user in the settings, gio is never run, so no folder appears.
  TCmdClient client(kRuntimeContainer32, nullptr);
  EXPECT_FALSE(client.ShareConnected());
  EXPECT_FALSE(testing::IsFolderPath(mount_));
}

}  // namespace
}  // namespace tarq
