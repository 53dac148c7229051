/*
 * Tests the network-folder functions against a shell script installed as the mount command. Each
 * test chooses what the script does once the password is accepted, calls ConnectNetworkFolder,
 * NetworkFolderLocalPath, GetNetworkUser or DisconnectNetworkFolder, and then checks the arguments
 * and input lines the script recorded and the folders left under the gvfs folder. SetUp installs
 * the script and a setup that points at it. TearDown puts back the setup that was active before,
 * so no test leaks its configuration into another.
 */
#include "runtime/netfolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sysutils.h"
#include "tests/core/scratchfolder.h"
#include "tests/runtime/folderentries.h"

namespace tarq {
namespace {

using testing::FolderEntries;
using testing::IsFolderPath;
using testing::PathExists;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

// The password must reach the tool only through standard input; one test searches every argument
// for part of it.
constexpr const char* kPassword = "s3cret pass";
// The mixed case and the blank in the share name check that lookups ignore case and that the blank
// is percent-encoded in the mount address.
constexpr const char* kShare = R"(\\FileSrv\Backup Share)";
// The domain and user in backslash form are split into the address's "domain;user@" part and into
// the answers to the user and domain prompts.
constexpr const char* kUserName = R"(DOM\joe)";
// The folder gvfs shows the share under when it is mounted as kUserName.
constexpr const char* kMountName = "smb-share:domain=DOM,server=filesrv,share=backup%20share,user=joe";

// Splits a recorded file into lines; a final newline adds no empty entry at the end.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Builds the text a failed connection returns. The code is either the tool's exit status, e.g. 2
// after a wrong password, or an errno value such as ENOENT or EINVAL. The double blank before "to"
// must match exactly.
std::string Error(int code, const std::string& path, const std::string& user) {
  return "Error " + IntToStr(code) + " creating Network Connection  to \"" + path + "\" as \"" +
         user + "\"";
}

// A stand-in for "gio mount": it records its arguments and every line it
// reads, asks for the user, the domain and the password as gio does, and asks
// for the password again when the answer is wrong. What it does once the
// password is right is up to each test.
class NetFoldersTest : public ::testing::Test {
 protected:
  // Mount creates the gvfs folder for the mount name, MountNothing exits 0 without creating one,
  // and Hang sleeps past any timeout the tests set.
  enum class TOnSuccess { Mount, MountNothing, Hang };

  void SetUp() override {
    ASSERT_FALSE(scratch_.Path().empty());
    gvfs_ = scratch_ / "gvfs";
    record_ = scratch_ / "record";
    // Both folders must be new, so a failed mkdir means the scratch folder is not fresh.
    ASSERT_EQ(mkdir(gvfs_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(record_.c_str(), 0700), 0);
    WriteFake(TOnSuccess::Mount);
    TNetworkFolderSetup setup;
    setup.MountCommand = scratch_ / "gio";
    setup.GvfsFolder = gvfs_;
    // The 10 second bound leaves room for a slow shell; only the hang test shortens it.
    setup.TimeoutMs = 10000;
    // SetNetworkFolderSetup returns the setup it replaces, which TearDown reinstalls.
    oldSetup_ = SetNetworkFolderSetup(setup);
  }
  void TearDown() override { SetNetworkFolderSetup(oldSetup_); }

  // The script writes its arguments one per line and empties the input record on each run. When
  // the second argument is "-u" it removes the mount folder and exits 0. Otherwise it answers
  // three prompts in gio's order, and a wrong password brings one more prompt and then exit 2.
  void WriteFake(TOnSuccess onSuccess, const std::string& mountName = kMountName) {
    const std::string mountFolder = gvfs_ + "/" + mountName;
    std::string success;
    switch (onSuccess) {
      case TOnSuccess::Mount: success = "mkdir -p '" + mountFolder + "'\n"; break;
      case TOnSuccess::MountNothing: success = ""; break;
      case TOnSuccess::Hang: success = "sleep 30\n"; break;
    }
    // ask exits 2 when standard input has ended, so an answer missing for any prompt also gives
    // status 2.
    const std::string script =
        "#!/bin/sh\n"
        "rec='" + record_ + "'\n"
        "printf '%s\\n' \"$@\" > \"$rec/argv\"\n"
        ": > \"$rec/stdin\"\n"
        "if [ \"$2\" = -u ]; then rm -rf '" + mountFolder + "'; exit 0; fi\n"
        "ask() { printf '%s: ' \"$1\"; IFS= read -r line || exit 2; "
        "printf '%s\\n' \"$line\" >> \"$rec/stdin\"; }\n"
        "echo \"Password required for share on server\"\n"
        "ask 'User [joe]'\n"
        "ask 'Domain [WORKGROUP]'\n"
        "ask Password\n"
        "if [ \"$line\" != '" + std::string(kPassword) + "' ]; then\n"
        "  echo \"Password required for share on server\"\n"
        "  ask Password\n"
        "  exit 2\n"
        "fi\n" +
        success + "exit 0\n";
    WriteFile(scratch_ / "gio", script);
    // The script is run directly, so it needs the execute bits.
    ASSERT_EQ(chmod((scratch_ / "gio").c_str(), 0755), 0);
  }

  // Every run rewrites the argv record, so its presence tells whether the tool ran at all.
  bool FakeRan() const { return PathExists(record_ + "/argv"); }
  // A missing record reads as empty text and gives an empty list.
  std::vector<std::string> Argv() const { return SplitLines(ReadFile(record_ + "/argv").value_or("")); }
  std::vector<std::string> Input() const { return SplitLines(ReadFile(record_ + "/stdin").value_or("")); }
  std::string MountFolder(const std::string& name = kMountName) const { return gvfs_ + "/" + name; }

  ScratchFolder scratch_;
  std::string gvfs_;
  std::string record_;

 private:
  TNetworkFolderSetup oldSetup_;
};

// Only paths that start with two backslashes count as shares. Others, including a single backslash
// and the empty path, connect without a tool run, have no user and map to themselves.
TEST_F(NetFoldersTest, LocalPathsNeedNoConnection) {
  for (const char* path : {R"(c:\xbrl-reps\backups)", "/home/user/backups", "backups", R"(\single)", ""}) {
    EXPECT_EQ(ConnectNetworkFolder(path, kUserName, kPassword, true), "") << path;
    EXPECT_EQ(GetNetworkUser(path), "") << path;
    EXPECT_EQ(NetworkFolderLocalPath(path), path);
  }
  EXPECT_FALSE(FakeRan());
}

// The subfolder "\daily" is left out of the mount address, which names only the server and the
// share.
TEST_F(NetFoldersTest, ConnectingFeedsThePasswordOnStandardInputOnly) {
  ASSERT_EQ(ConnectNetworkFolder(std::string(kShare) + R"(\daily)", kUserName, kPassword, false), "");

  EXPECT_EQ(Argv(), (std::vector<std::string>{"mount", "smb://DOM;joe@FileSrv/Backup%20Share"}));
  EXPECT_EQ(Input(), (std::vector<std::string>{"joe", "DOM", kPassword}));
  for (const std::string& arg : Argv()) EXPECT_EQ(arg.find("s3cret"), std::string::npos) << arg;

  // The share is now reached through its gvfs folder, under either separator.
  EXPECT_EQ(NetworkFolderLocalPath(R"(\\fileSRV\backup share\daily\a.zip)"),
            MountFolder() + "/daily/a.zip");
  // After the server name, forward slashes are read like backslashes.
  EXPECT_EQ(NetworkFolderLocalPath(R"(\\FileSrv/Backup Share/daily/a.zip)"),
            MountFolder() + "/daily/a.zip");
  // The share itself maps to the mount folder with no suffix.
  EXPECT_EQ(NetworkFolderLocalPath(kShare), MountFolder());
  // A share of the same server that was never connected has no local path.
  EXPECT_EQ(NetworkFolderLocalPath(R"(\\FileSrv\Other)"), "");
  EXPECT_EQ(GetNetworkUser(std::string(kShare) + R"(\daily)"), kUserName);
}

// A gvfs folder that already exists for the same user counts as mounted, so the tool is not run.
TEST_F(NetFoldersTest, AShareAlreadyMountedForTheUserIsNotMountedAgain) {
  ASSERT_EQ(mkdir(MountFolder().c_str(), 0700), 0);
  EXPECT_EQ(ConnectNetworkFolder(kShare, kUserName, kPassword, false), "");
  EXPECT_FALSE(FakeRan());

  // Mounted for somebody else only: this user still gets a connection of his own.
  WriteFake(TOnSuccess::Mount, "smb-share:domain=DOM,server=filesrv,share=backup%20share,user=ann");
  // A different user needs a mount of his own, so the script is rewritten to create the folder for
  // that user's name.
  EXPECT_EQ(ConnectNetworkFolder(kShare, R"(DOM\ann)", kPassword, false), "");
  EXPECT_TRUE(FakeRan());
  EXPECT_EQ(Argv().back(), "smb://DOM;ann@FileSrv/Backup%20Share");
}

TEST_F(NetFoldersTest, TheConnectionThisProcessMadeIsTheOneItUses) {
  // Another user's mount of the same share sorts first.
  const std::string others = MountFolder("smb-share:domain=DOM,server=filesrv,share=backup%20share,user=ann");
  // Before this process connects, the user is read from the only gvfs folder found for the share.
  ASSERT_EQ(mkdir(others.c_str(), 0700), 0);
  EXPECT_EQ(GetNetworkUser(kShare), R"(DOM\ann)");

  // After connecting, the folder this process mounted wins over the one that sorts first.
  ASSERT_EQ(ConnectNetworkFolder(kShare, kUserName, kPassword, false), "");
  EXPECT_EQ(NetworkFolderLocalPath(std::string(kShare) + R"(\f)"), MountFolder() + "/f");
  EXPECT_EQ(GetNetworkUser(kShare), kUserName);
}

TEST_F(NetFoldersTest, FailuresReturnTheErrorTextWithTheirCode) {
  const std::string path = std::string(kShare) + R"(\daily)";
  // Wrong password: the second password prompt gets the end of the input.
  EXPECT_EQ(ConnectNetworkFolder(path, kUserName, "wrong", false), Error(2, path, kUserName));
  EXPECT_EQ(Input(), (std::vector<std::string>{"joe", "DOM", "wrong"}));
  // A failed connection leaves no local path behind.
  EXPECT_EQ(NetworkFolderLocalPath(path), "");

  // No user at all: the address has none, the prompts get empty answers.
  EXPECT_EQ(ConnectNetworkFolder(kShare, "", "wrong", false), Error(2, kShare, ""));
  // With no user, the address carries no user part and the prompts get empty lines.
  EXPECT_EQ(Argv().back(), "smb://FileSrv/Backup%20Share");
  EXPECT_EQ(Input(), (std::vector<std::string>{"", "", "wrong"}));

  // Mounted, but gvfs shows no folder for it.
  WriteFake(TOnSuccess::MountNothing);
  // The tool reports success, yet no gvfs folder appears, so the result is ENOENT.
  EXPECT_EQ(ConnectNetworkFolder(path, kUserName, kPassword, false), Error(ENOENT, path, kUserName));

  // The mount tool is not installed.
  TNetworkFolderSetup setup = SetNetworkFolderSetup({});
  TNetworkFolderSetup missing = setup;
  missing.MountCommand = scratch_ / "no-such-gio";
  SetNetworkFolderSetup(missing);
  EXPECT_EQ(ConnectNetworkFolder(path, kUserName, kPassword, false), Error(ENOENT, path, kUserName));
  // Restored here as well, because TearDown only brings back the setup from before SetUp.
  SetNetworkFolderSetup(setup);
}

// A share path with no share name, a lock-server path, and a newline in the user or password are
// refused with EINVAL before anything runs. Each newline would answer one more prompt.
TEST_F(NetFoldersTest, BadInputIsRefusedWithoutRunningTheTool) {
  const struct {
    const char* path;
    const char* user;
    const char* password;
  } cases[] = {
      {R"(\\FileSrv)", kUserName, kPassword},                // no share name
      {R"(\\\lockhost:6603\data)", kUserName, kPassword},    // a lock server
      {kShare, kUserName, "s3cret\nDOM"},                    // would answer a second prompt
      {kShare, "joe\nother", kPassword},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConnectNetworkFolder(c.path, c.user, c.password, true), Error(EINVAL, c.path, c.user));
  }
  EXPECT_FALSE(FakeRan());
}

// The script sleeps 30 seconds against a 300 ms timeout, so the connection returns ETIMEDOUT
// instead of waiting.
TEST_F(NetFoldersTest, AMountThatHangsIsKilledAfterTheTimeOut) {
  WriteFake(TOnSuccess::Hang);
  TNetworkFolderSetup setup = SetNetworkFolderSetup({});
  TNetworkFolderSetup quick = setup;
  quick.TimeoutMs = 300;
  SetNetworkFolderSetup(quick);
  EXPECT_EQ(ConnectNetworkFolder(kShare, kUserName, kPassword, false), Error(ETIMEDOUT, kShare, kUserName));
  SetNetworkFolderSetup(setup);
}

// With the last argument true, ConnectNetworkFolder also checks write access. That check removes
// whatever it created and leaves the user's own file unchanged.
TEST_F(NetFoldersTest, TheAccessTestLeavesNothingBehindAndKeepsTheUsersOwnFile) {
  ASSERT_EQ(mkdir(MountFolder().c_str(), 0700), 0);
  ASSERT_EQ(mkdir((MountFolder() + "/daily").c_str(), 0700), 0);
  WriteFile(MountFolder() + "/daily/morvanel.txt", "the user's own notes");

  EXPECT_EQ(ConnectNetworkFolder(std::string(kShare) + R"(\daily)", kUserName, kPassword, true), "");
  EXPECT_EQ(ReadFile(MountFolder() + "/daily/morvanel.txt"), "the user's own notes");
  EXPECT_EQ(FolderEntries(MountFolder() + "/daily"), (std::vector<std::string>{"morvanel.txt"}));

  EXPECT_EQ(ConnectNetworkFolder(kShare, kUserName, kPassword, true), "");
  EXPECT_EQ(FolderEntries(MountFolder()), (std::vector<std::string>{"daily"}));

  // A folder the test file cannot be written into.
  const std::string missing = std::string(kShare) + R"(\no such folder)";
  // A folder that cannot be written to gives the permission text, not the coded error format.
  EXPECT_EQ(ConnectNetworkFolder(missing, kUserName, kPassword, true),
            "No permission for writing in network directory \"" + missing + "\"");
}

TEST_F(NetFoldersTest, DisconnectingUnmountsTheShareForced) {
  ASSERT_EQ(ConnectNetworkFolder(kShare, kUserName, kPassword, false), "");
  ASSERT_TRUE(IsFolderPath(MountFolder()));

  DisconnectNetworkFolder(std::string(kShare) + R"(\daily)");
  // Unmounting is forced with "-f", and the address is given in lowercase, as the gvfs folder name
  // has it.
  EXPECT_EQ(Argv(), (std::vector<std::string>{"mount", "-u", "-f", "smb://DOM;joe@filesrv/backup%20share"}));
  // The script's "-u" branch removed the folder, and the connection is forgotten as well.
  EXPECT_FALSE(PathExists(MountFolder()));
  EXPECT_EQ(NetworkFolderLocalPath(kShare), "");
  EXPECT_EQ(GetNetworkUser(kShare), "");

  // Nothing mounted: nothing to run.
  ASSERT_EQ(unlink((record_ + "/argv").c_str()), 0);
  DisconnectNetworkFolder(kShare);
  EXPECT_FALSE(FakeRan());
}

}  // namespace
}  // namespace tarq
