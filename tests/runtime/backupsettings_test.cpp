/*
 * Checks how backup settings are read: defaults when no file exists, the backups section of an INI
 * file with its quoting, letter case and comments, and a windows-1251 file read as text. Each test
 * keeps its files in the scratch folders of TClientFolders.
 */
#include "runtime/backupsettings.h"

#include <gtest/gtest.h>

#include "core/password.h"
#include "runtime/datapath.h"
#include "platform/codepage.h"
#include "tests/runtime/clientfolders.h"

namespace tarq {
namespace {

using testing::TClientFolders;

TEST(BackupSettings, DefaultsWithoutAFile) {
  TClientFolders folders;
  EXPECT_EQ(BackupSettingsFileName(), folders / "local/tarqLocks/tarqLocks.ini");
  const TBackupSettings settings = ReadBackupSettings();
  EXPECT_EQ(settings.Path, DefaultDataPath() + "/backups");
  EXPECT_EQ(settings.Interval, 15);
  EXPECT_EQ(settings.User, "");
  EXPECT_EQ(settings.Password, "");
}

TEST(BackupSettings, ReadsTheBackupsSectionAsTheProfileFunctionsDo) {
  TClientFolders folders;
  const std::string file = folders / "tarqLocks.ini";
  // Only the backups section counts, and its header is found despite spaces and case. The
  // commented line is skipped, the first path wins over the second, its quotes and spaces are
  // dropped, and a non-numeric interval keeps the default 15.
  testing::WriteFile(file,
                     "\xEF\xBB\xBFpath=/not/this\r\n"
                     "[other]\r\npath=/nor/this\r\n"
                     "  [ BACKUPS ]  \r\n"
                     "; path=/commented\r\n"
                     "Path = \"/mnt/Резервные копии\" \r\n"
                     "path=/second\r\n"
                     "INTERVAL=abc\r\n"
                     "User=DOM\\joe\r\n"
                     "password=" + EncodePassword("секрет") + "\r\n");
  const TBackupSettings settings = ReadBackupSettings(file);
  EXPECT_EQ(settings.Path, "/mnt/Резервные копии");
  EXPECT_EQ(settings.Interval, 15);
  EXPECT_EQ(settings.User, "DOM\\joe");
  // The password is written encoded and read back decoded.
  EXPECT_EQ(settings.Password, "секрет");
}

// Settings written by older clients are windows-1251 text.
TEST(BackupSettings, AWindows1251FileReadsAsText) {
  TClientFolders folders;
  const std::string file = folders / "tarqLocks.ini";
  testing::WriteFile(file, Utf8ToCp1251("[backups]\r\npath=\\\\srv\\Резервные копии\r\n"
                                        "user=Пользователь\r\n"));
  const TBackupSettings settings = ReadBackupSettings(file);
  EXPECT_EQ(settings.Path, "\\\\srv\\Резервные копии");
  EXPECT_EQ(settings.User, "Пользователь");
}

}  // namespace
}  // namespace tarq
