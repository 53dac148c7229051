// The pieces of the backups page that need no runtime: the interval items,
// the owners listed from a locks table, and the settings file written.
#include "app/backupspage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/dataplacecopy.h"
#include "platform/stringlist.h"
#include "runtime/backupsettings.h"
#include "tests/runtime/clientfolders.h"

namespace tarq {
namespace {

// BackupIntervalIndex returns the index of the item whose minutes match, or the current index when
// none does.
TEST(BackupsPageTest, IntervalItemsStandForTheirMinutes) {
  ASSERT_EQ(kBackupIntervals.size(), 10u);
  EXPECT_STREQ(kBackupIntervals[0].Text, "Не чаще чем раз в три минуты");
  EXPECT_STREQ(kBackupIntervals[9].Text, "Не чаще чем раз в четыре часа");
  struct Case {
    int minutes;
    int current;
    int index;
  };
  // For example 3 gives 0, 15 gives 3 and 240 gives 9.
  for (const Case& c : {Case{3, 5, 0}, Case{15, 0, 3}, Case{240, 3, 9},
                        // Not an item's value: the selection stays.
                        Case{20, 6, 6}, Case{0, 3, 3}, Case{-15, 2, 2}}) {
    EXPECT_EQ(BackupIntervalIndex(c.minutes, c.current), c.index) << c.minutes;
  }
}

// Only names starting with "$" count, and each owner is preceded by "\r\n". With true, an owner
// contained in one already listed is dropped, so "pc1/an" disappears. With false it stays, and a
// table with no form lock gives "".
TEST(BackupsPageTest, FormLockOwnersAreListedOnce) {
  TStringList locks;
  locks.Add("$BAL=pc1/ann");
  locks.Add("BAL=pc9/zoe");  // not a form lock
  locks.Add("$PNL=pc1/ann");
  locks.Add("$RCV=pc1/an");  // inside an owner listed already
  locks.Add("$FIN=pc2/bob");
  EXPECT_EQ(FormLockHolders(locks, true), "\r\npc1/ann\r\npc2/bob");
  EXPECT_EQ(FormLockHolders(locks, false), "\r\npc1/ann\r\npc1/an\r\npc2/bob");
  TStringList none;
  none.Add("BAL=pc9/zoe");
  EXPECT_EQ(FormLockHolders(none, true), "");
}

TEST(BackupsPageTest, SettingsFileKeepsWhatItDoesNotSetAndOnlyItsUserReadsIt) {
  testing::TClientFolders folders;
  const std::string fileName = folders / "tarqLocks/tarqLocks.ini";
  {
    std::filesystem::create_directories(folders / "tarqLocks");
    std::ofstream file(fileName);
    // The seed holds an interval of 45, an unknown key and a second section, all of which must
    // survive the write.
    file << "[backups]\r\ninterval=45\r\nextra=1\r\n[other]\r\nkey=value\r\n";
  }
  // Interval 0 leaves the stored 45 in place, as read back below.
  WriteBackupSettings(fileName, "/srv/backups", "ann", "пароль", 0);
  TBackupSettings settings = ReadBackupSettings(fileName);
  EXPECT_EQ(settings.Path, "/srv/backups");
  EXPECT_EQ(settings.Interval, 45);
  EXPECT_EQ(settings.User, "ann");
  EXPECT_EQ(settings.Password, "пароль");
  std::ifstream file(fileName);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("extra=1"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("[other]"), std::string::npos) << text.str();
  // The password must not appear in the file as typed.
  EXPECT_EQ(text.str().find("пароль"), std::string::npos) << text.str();
  struct stat st {};
  ASSERT_EQ(::stat(fileName.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);

  // Empty user and password clear the stored ones, and a nonzero interval replaces 45.
  WriteBackupSettings(fileName, "/srv/backups", "", "", 120);
  settings = ReadBackupSettings(fileName);
  EXPECT_EQ(settings.Interval, 120);
  EXPECT_EQ(settings.User, "");
  EXPECT_EQ(settings.Password, "");
}

}  // namespace
}  // namespace tarq
