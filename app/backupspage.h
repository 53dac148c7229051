// The backups page of the data operations window, as a model: the backup
// folder, its login and the interval (from the backup settings file, or,
// for a lock-server data place, from the server, where they cannot be
// changed), the list of the place's backups, and the commands that make a
// backup now, show one, restore one and activate new settings. The runtime
// makes, keeps and restores the backups; this page configures it and
// drives its commands. Messages go through the message hook.
#pragma once

#include <string>
#include <vector>

namespace tarq {

class TProxy;
class TStructure;

// One item of the interval list: its text and the minutes it stands for.
struct TBackupInterval {
  const char* Text;
  int Minutes;
};
extern const std::vector<TBackupInterval> kBackupIntervals;
// The item of minutes, or current when no item has them.
int BackupIntervalIndex(int minutes, int current);

// The owners of the form locks held on the current data place, each after
// CR LF; empty when none.
std::string GetFormLockHolders(TProxy& proxy);

// Writes the backup settings file: "path", "user", the password in its
// stored form, and "interval" when given (above 0). Raises Exception when
// the file cannot be written or the password cannot be stored.
void WriteBackupSettings(const std::string& fileName, const std::string& path,
                         const std::string& user, const std::string& password, int interval);

class TBackupsPage {
 public:
  // The façade and the configuration must outlive the page.
  TBackupsPage(TStructure& configuration, TProxy& proxy);

  // The opening: the settings of the server or of the settings file, and
  // the list of backups.
  void Load();

  // ---- What the page shows ---------------------------------------------------
  bool LockServer() const { return lockServer_; }  // "...настраивается на сервере блокировок"
  // The folder, interval and "Активировать настройки" can be changed.
  bool SettingsEnabled() const { return !lockServer_; }
  std::string Folder;
  std::string Login;
  std::string Password;
  int IntervalIndex = 3;
  // The login and password are shown for a folder on a network share.
  bool LoginVisible() const;

  std::vector<std::string> Backups;  // sorted
  int Selected = -1;
  // "Восстановить данные из резервной копии" and "Посмотреть архив".
  bool CanUseSelected() const;

  // ---- Commands ----------------------------------------------------------------
  void RefreshBackups();
  // "Запуск".
  void MakeBackup();
  // "Посмотреть архив": the selected backup fetched into a new ".zip" file
  // and opened with the desktop.
  void ExploreBackup();
  // "Восстановить данные из резервной копии", refused while anyone holds a
  // form of the place.
  void RestoreBackup();
  // "Активировать настройки": the folder proved writable, the settings
  // written and sent to the runtime. False when a check failed (its
  // message shown).
  bool ApplySettings();

  void* Owner = nullptr;  // the window the messages belong to

 private:
  std::string SelectedName() const;
  bool ProveFolder(const std::string& folder, const std::string& login);
  void Error(const std::string& text) const;

  TStructure& configuration_;
  TProxy& proxy_;
  bool lockServer_ = false;
};

}  // namespace tarq
