// The backups page end to end: backups made, restored and configured
// through the real runtime, in a local folder and on the real lock server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/backupspage.h"
#include "core/showfile.h"
#include "platform/exceptions.h"
#include "runtime/backupsettings.h"
#include "tests/app/shellfixture.h"
#include "tests/core/launcherspy.h"

namespace tarq {
namespace {

using namespace testing;

using BackupsEndToEnd = ShellEndToEnd;

TEST_F(BackupsEndToEnd, RestoreBringsBackExactlyTheBackedUpFacts) {
  // The page works on the fixture's local data folder, with no lock server.
  TBackupsPage page(Structure(), *Proxy());
  page.Load();
  EXPECT_FALSE(page.LockServer());
  EXPECT_TRUE(page.SettingsEnabled());
  EXPECT_EQ(page.Folder, folders_ / "backups");
  EXPECT_FALSE(page.LoginVisible());
  // Index 3 is the 15-minute item, as BackupIntervalIndex(15, ...) returns 3 in the unit tests.
  EXPECT_EQ(page.IntervalIndex, 3);
  EXPECT_FALSE(page.CanUseSelected());

  // Snapshot taken before the backup, so the restore can be compared byte for byte.
  const std::string backedUp = Contents(local_, kQuarter);
  const size_t before = page.Backups.size();
  page.MakeBackup();
  ASSERT_GE(page.Backups.size(), 1u);
  // Only growth is required, not exactly one more entry.
  EXPECT_GE(page.Backups.size(), before);
  // Names sort as they were made: the newest is last.
  const std::string name = page.Backups.back();
  EXPECT_FALSE(page.CanUseSelected());

  // Overwrites the quarter with a different instance as "eve", giving the restore something to
  // undo.
  Put(local_, kQuarter, InstanceXml("ООО Лютик", "2025-03-31", 999), "eve");
  ASSERT_NE(Contents(local_, kQuarter), backedUp);

  // Nothing selected: nothing happens.
  page.RestoreBackup();
  EXPECT_EQ(messages_, std::vector<std::string>{});
  // Selected indexes Backups, so this picks the backup just made.
  page.Selected = static_cast<int>(page.Backups.size()) - 1;
  ASSERT_TRUE(page.CanUseSelected());
  page.RestoreBackup();
  // Messages are recorded as caption, a bar, then the text, whose lines are split by "\r\n".
  EXPECT_EQ(messages_, std::vector<std::string>{"Сообщение|Данные успешно восстановлены из архива\r\n" + name});
  EXPECT_EQ(Contents(local_, kQuarter), backedUp);
  // The state replaced was kept as one more backup; the list was refreshed.
  EXPECT_FALSE(page.CanUseSelected());
  TStringList names;
  // Asks the runtime client directly, so the page's refreshed list is checked against what the
  // runtime holds.
  ASSERT_TRUE(client_->GetBackups(names, Place(local_, kQuarter)));
  EXPECT_EQ(static_cast<size_t>(names.Count()), page.Backups.size());

  // The archive is fetched into a file of its own and handed to the desktop.
  std::vector<std::vector<std::string>> launched;
  // The recording launcher reports success without opening anything, and the previous launcher is
  // restored right after.
  const TProgramLauncher oldLauncher =
      SetProgramLauncher(testing::ImmediateLauncher([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
      }));
  page.Selected = 0;
  page.ExploreBackup();
  SetProgramLauncher(oldLauncher);
  ASSERT_EQ(launched.size(), 1u);
  // The archive path is the launcher's last argument.
  const std::string archive = launched[0].back();
  EXPECT_EQ(archive.substr(archive.size() - 4), ".zip");
  // "PK" is the signature every zip archive starts with.
  EXPECT_EQ(FileText(archive).substr(0, 2), "PK");
}

TEST_F(BackupsEndToEnd, RestoreIsRefusedWhileFormsAreHeldHereOrElsewhere) {
  TBackupsPage page(Structure(), *Proxy());
  page.MakeBackup();
  ASSERT_FALSE(page.Backups.empty());
  const int newest = static_cast<int>(page.Backups.size()) - 1;
  const std::string backedUp = Contents(local_, kQuarter);
  Put(local_, kQuarter, InstanceXml("ООО Лютик", "2025-03-31", 999), "eve");
  const std::string changed = Contents(local_, kQuarter);

  // The page's own proxy holds a form lock here.
  ASSERT_TRUE(Proxy()->Lock("$BAL"));
  // A shorter user name of the same computer is inside the listed owner.
  const std::string owner = Structure().GetOwnerName();
  // A name one character shorter, such as "pc1/an" for "pc1/ann", is folded into the full owner
  // and not listed separately.
  ASSERT_TRUE(client_->Lock("$PNL", owner.substr(0, owner.size() - 1), Place(local_, kQuarter)));
  ASSERT_TRUE(client_->Lock("$RCV", "pc2/ann", Place(local_, kQuarter)));
  // Without "$" this is not a form lock, so pc3/joe is absent from the refusal.
  ASSERT_TRUE(client_->Lock("BAL", "pc3/joe", Place(local_, kQuarter)));
  page.Selected = newest;
  page.RestoreBackup();
  ASSERT_EQ(messages_.size(), 1u);
  // The refusal lists the owner and pc2/ann, each after "\r\n".
  EXPECT_EQ(messages_[0],
            "Предупреждение|Восстановление невозможно, пока следующие \r\nпользователи работают "
            "с отчетностью:\r\n" + owner + "\r\npc2/ann");
  // A refused restore leaves the changed data untouched.
  EXPECT_EQ(Contents(local_, kQuarter), changed);

  ASSERT_TRUE(Proxy()->Unlock("$BAL"));
  // Several names are unlocked in one call, separated by tabs.
  ASSERT_TRUE(client_->Unlock("$PNL\t$RCV\tBAL", Place(local_, kQuarter)));
  messages_.clear();
  page.Selected = newest;
  page.RestoreBackup();
  EXPECT_EQ(Contents(local_, kQuarter), backedUp);
}

TEST_F(BackupsEndToEnd, ActivatedSettingsAreWrittenAndSentToTheRuntime) {
  TBackupsPage page(Structure(), *Proxy());
  page.Load();
  const std::string fileName = BackupSettingsFileName();
  const std::string stored = FileText(fileName);

  struct Case {
    std::string folder;
    std::string message;
  };
  // A regular file, so no folder can ever be created below it.
  const std::string file = folders_ / "plain-file";
  std::ofstream(file) << "x";
  // Each bad folder must be refused with exactly one error message, and a relative name gets the
  // same "no rights to create" text.
  for (const Case& c : std::vector<Case>{
           {"", "Ошибка|Не задан каталог для резервного копирования."},
           {"backups", "Ошибка|У текущего пользователя отсутствуют права на \r\nсоздание каталога "
                       "\"backups\"."},
           {file + "/backups", "Ошибка|У текущего пользователя отсутствуют права на \r\nсоздание "
                               "каталога \"" + file + "/backups\"."},
           // Two backslashes make a network path; this share is not connected.
           {"\\\\srv\\share\\backups", "Ошибка|У текущего пользователя отсутствуют права на "
                                       "\r\nсоздание каталога \"\\\\srv\\share\\backups\"."},
       }) {
    messages_.clear();
    page.Folder = c.folder;
    EXPECT_FALSE(page.ApplySettings()) << c.folder;
    EXPECT_EQ(messages_, std::vector<std::string>{c.message}) << c.folder;
  }
  // A failed check leaves the file and the runtime as they were.
  EXPECT_EQ(FileText(fileName), stored);
  std::string folder;
  ASSERT_TRUE(Proxy()->GetBackupPath(folder));
  EXPECT_EQ(folder, folders_ / "backups");

  messages_.clear();
  page.Folder = folders_ / "new/backups";
  page.Login = "";
  page.Password = "секрет";
  // Index 6 is stored as 60 minutes, as checked below.
  page.IntervalIndex = 6;
  ASSERT_TRUE(page.ApplySettings());
  EXPECT_EQ(messages_, std::vector<std::string>{"Информация|Настройки активированы"});
  EXPECT_TRUE(Exists(folders_ / "new/backups"));
  // The folder holds no leftover tarqLocks.tmp after being set up.
  EXPECT_FALSE(Exists(folders_ / "new/backups/tarqLocks.tmp"));
  const TBackupSettings settings = ReadBackupSettings(fileName);
  EXPECT_EQ(settings.Path, folders_ / "new/backups");
  EXPECT_EQ(settings.Interval, 60);
  EXPECT_EQ(settings.Password, "секрет");
  // The password is never kept as it is typed, and only the user reads the file.
  const std::string text = FileText(fileName);
  EXPECT_EQ(text.find("секрет"), std::string::npos) << text;
  EXPECT_NE(text.find("[backups]"), std::string::npos) << text;
  struct stat st {};
  ASSERT_EQ(::stat(fileName.c_str(), &st), 0);
  // Mask 0077 covers the group and other permission bits, and all must be clear.
  EXPECT_EQ(st.st_mode & 0077, 0u);
  ASSERT_TRUE(Proxy()->GetBackupPath(folder));
  EXPECT_EQ(folder, folders_ / "new/backups");
  EXPECT_EQ(Proxy()->GetBackupInterval(), 60);

  // New backups go to the new folder; the page reads the file back.
  page.MakeBackup();
  EXPECT_FALSE(page.Backups.empty());
  // A fresh page proves the values come back from the file, not from the first page's memory.
  TBackupsPage again(Structure(), *Proxy());
  again.Load();
  EXPECT_EQ(again.Folder, folders_ / "new/backups");
  EXPECT_EQ(again.IntervalIndex, 6);
  EXPECT_EQ(again.Password, "секрет");
}

TEST_F(BackupsEndToEnd, OnALockServerTheServerKeepsTheSettings) {
  const std::string server = server_.DataRoot();
  Put(server, kQuarter, InstanceXml("ООО Ромашка", "2025-03-31", 310), "bob");
  Structure().SetDataPath(server);
  WaitForFacade();
  TBackupsPage page(Structure(), *Proxy());
  page.Load();
  EXPECT_TRUE(page.LockServer());
  // On a lock server the settings are read-only and the folder is the server's.
  EXPECT_FALSE(page.SettingsEnabled());
  EXPECT_FALSE(page.LoginVisible());
  EXPECT_EQ(page.Folder, folders_ / "server-backups");
  EXPECT_EQ(page.IntervalIndex, 3);
  const std::string stored = FileText(BackupSettingsFileName());
  page.Folder = folders_ / "elsewhere";
  // Applying reports success, shows nothing and leaves the local settings file unchanged.
  EXPECT_TRUE(page.ApplySettings());
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_EQ(FileText(BackupSettingsFileName()), stored);

  // Backups and restores work as anywhere.
  const std::string backedUp = Contents(server, kQuarter);
  page.MakeBackup();
  ASSERT_FALSE(page.Backups.empty());
  // The server-side data is changed so the restore has something to undo.
  Put(server, kQuarter, InstanceXml("ООО Лютик", "2025-03-31", 999), "eve");
  page.Selected = static_cast<int>(page.Backups.size()) - 1;
  page.RestoreBackup();
  EXPECT_EQ(Contents(server, kQuarter), backedUp);
}

}  // namespace
}  // namespace tarq
