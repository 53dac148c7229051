/*
 * Locates and reads the backup settings file: entries of the section backups, matched without
 * regard to case, fill the folder, interval, login and scrambled password over defaults set before
 * reading.
 */
#include "runtime/backupsettings.h"

#include "core/appfolders.h"
#include "core/password.h"
#include "platform/sysutils.h"
#include "runtime/datapath.h"
#include "runtime/inifile.h"

namespace tarq {

std::string BackupSettingsFileName() {
  return GetAppDataFolder("tarqLocks", true) + PathDelim + "tarqLocks.ini";
}

TBackupSettings ReadBackupSettings(const std::string& fileName) {
  TBackupSettings settings;
  settings.Path = DefaultDataPath() + PathDelim + "backups";
  // Like the profile functions, the first entry of a key counts.
  bool path = false, interval = false, user = false, password = false;
  std::string scrambled;
  ReadIniFile(fileName, [&](const std::string& section, const std::string& key,
                            const std::string& value) {
    if (!SameText(section, "backups")) return;
    if (SameText(key, "path") && !path) {
      path = true;
      settings.Path = value;
    } else if (SameText(key, "interval") && !interval) {
      interval = true;
      // A missing or non-numeric interval falls back to 15, the same as the default.
      settings.Interval = StrToIntDef(value, 15);
    } else if (SameText(key, "user") && !user) {
      user = true;
      settings.User = value;
    } else if (SameText(key, "password") && !password) {
      password = true;
      scrambled = value;
    }
  });
  // Decoding waits until the whole file is read; any std::exception it raises leaves the password
  // empty rather than failing the read.
  try {
    settings.Password = DecodePassword(scrambled);
  } catch (const std::exception&) {
    settings.Password.clear();
  }
  return settings;
}

}  // namespace tarq
