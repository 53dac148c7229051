// The backup settings of the in-process runtime: the section "backups" of
// tarqLocks.ini in the per-user application data folder "tarqLocks". The
// command client hands the folder and interval to the runtime with every
// command, and connects a backup folder on a network share with the stored
// login.
#pragma once

#include <string>

namespace tarq {

struct TBackupSettings {
  std::string Path;  // a local folder or "\\server\share\..."
  int Interval = 15;  // minutes
  std::string User;
  std::string Password;  // decoded
};

// GetAppDataFolder("tarqLocks", per user) + "tarqLocks.ini".
std::string BackupSettingsFileName();

// The settings, with the defaults for what the file does not give: the folder
// "backups" of the default data root, 15 minutes, no login. A password that
// cannot be decoded reads as empty.
TBackupSettings ReadBackupSettings(const std::string& fileName = BackupSettingsFileName());

}  // namespace tarq
