/*
 * Tests how the application picks its data, temporary, work and config folders from the
 * environment and from replaceable roots. EnvGuard sets or clears a variable for one scope, and
 * RootsGuard swaps in fixed roots the same way, so each test restores what it changed. Names with
 * backslashes become nested folders, and every folder handed back is created.
 */
#include "core/appfolders.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/core/scratchfolder.h"

namespace tarq {
namespace {

using testing::EnvGuard;
using testing::IsFolderPath;
using testing::ScratchFolder;

// Puts fixed roots in place for one test.
class RootsGuard {
 public:
  // An empty string stands for a root that does not exist; each lambda holds its own copy of the
  // string, so it stays valid after the constructor returns.
  RootsGuard(std::string local, std::string common, bool service)
      : old_(SetFolderRoots({[local] { return local; }, [common] { return common; },
                             [service] { return service; }})) {}
  ~RootsGuard() { SetFolderRoots(old_); }

 private:
  TFolderRoots old_;
};

TEST(AppFoldersTest, LocalDataFolderFollowsXdgDataHome) {
  ScratchFolder scratch;
  // The value ends in "/", but the folder handed back does not: it equals scratch / "data".
  EnvGuard xdg("XDG_DATA_HOME", (scratch.Path() + "/data/").c_str());
  EXPECT_EQ(GetLocalAppDataFolder(), scratch / "data");
  EXPECT_EQ(GetLocalAppDataFolder("Morvanel"), scratch / "data/Morvanel");
  EXPECT_EQ(GetLocalAppDataFolder("Morvanel\\export"), scratch / "data/Morvanel/export");
  EXPECT_TRUE(IsFolderPath(scratch / "data/Morvanel/export"));
  struct stat st {};
  ASSERT_EQ(stat((scratch / "data/Morvanel").c_str(), &st), 0);
  // The created folder gets exactly 0700, owner-only access.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  EXPECT_EQ(GetTempFolder("excel"), scratch / "data/excel");
  // An empty name gives the root itself, written with a trailing "/".
  EXPECT_EQ(GetLocalWorkFolder(""), scratch / "data/");
}

TEST(AppFoldersTest, WithoutAHomeTheTemporaryFolderServes) {
  ScratchFolder scratch;
  // A relative XDG_DATA_HOME is ignored, and with HOME cleared the folders fall back to TMPDIR.
  EnvGuard xdg("XDG_DATA_HOME", "relative/is/ignored");
  EnvGuard home("HOME", nullptr);
  EnvGuard tmp("TMPDIR", scratch.Path().c_str());
  // Without HOME the account's home from the user database would serve, so the
  // roots say there is none.
  RootsGuard roots("", "", false);
  EXPECT_EQ(GetSystemTempFolder(), scratch.Path());
  EXPECT_EQ(GetLocalAppDataFolder("sub"), scratch / "sub");
  EXPECT_EQ(GetTempFolder("work"), scratch / "work");
  EXPECT_TRUE(IsFolderPath(scratch / "work"));
}

TEST(AppFoldersTest, DefaultRootsReadTheEnvironment) {
  EnvGuard xdg("XDG_DATA_HOME", nullptr);
  EnvGuard home("HOME", "/home/someone/");
  EXPECT_EQ(DefaultFolderRoots().LocalAppData(), "/home/someone/.local/share");
  EnvGuard config("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(GetUserConfigFolder(), "/cfg");
  EnvGuard tmp("TMPDIR", "tmp-not-absolute");
  // A relative TMPDIR is ignored and /tmp serves instead.
  EXPECT_EQ(GetSystemTempFolder(), "/tmp");
}

// A per-user request gets the local root unless the account is the service one; a missing root
// falls to the other, and with neither, TMPDIR is used.
TEST(AppFoldersTest, AppDataFolderChoosesByAccountAndAvailability) {
  ScratchFolder scratch;
  EnvGuard tmp("TMPDIR", (scratch.Path() + "/tmp").c_str());
  const std::string local = scratch / "local";
  const std::string common = scratch / "common";
  const struct {
    bool perUser;
    bool service;
    bool hasLocal;
    bool hasCommon;
    std::string expected;
  } cases[] = {
      {true, false, true, true, local + "/tarqLocks"},
      {true, true, true, true, common + "/tarqLocks"},     // the system account
      {false, false, true, true, common + "/tarqLocks"},
      {true, false, false, true, common + "/tarqLocks"},   // no per-user folder
      {false, false, true, false, local + "/tarqLocks"},   // no common folder
      {true, true, false, false, scratch / "tmp/tarqLocks"},
  };
  for (const auto& c : cases) {
    RootsGuard roots(c.hasLocal ? local : "", c.hasCommon ? common : "", c.service);
    EXPECT_EQ(GetAppDataFolder("tarqLocks", c.perUser), c.expected)
        << c.perUser << c.service << c.hasLocal << c.hasCommon;
    // Whichever folder is chosen is also created.
    EXPECT_TRUE(IsFolderPath(c.expected));
  }
}

}  // namespace
}  // namespace tarq
