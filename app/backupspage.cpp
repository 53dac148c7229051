/*
 * Models the backups page. It loads the backup folder, login and interval either from the lock
 * server through the proxy or from the local settings file, keeps the runtime's backup names
 * sorted, and runs the make, view and restore commands through the proxy. Activating settings
 * first proves that the folder can be created, written and cleared, connecting a network share
 * when a login is given. It then writes the settings file through a temporary file and hands the
 * interval and the folder's local path to the runtime. Errors and results are shown through
 * MessageHook, with Owner as parent.
 */
#include "app/backupspage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/dataplacecopy.h"
#include "core/folders.h"
#include "core/password.h"
#include "core/showfile.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "runtime/backupsettings.h"
#include "runtime/datapath.h"
#include "runtime/facade.h"
#include "runtime/meminifile.h"
#include "runtime/messagehook.h"
#include "runtime/netfolders.h"
#include "runtime/structure.h"

namespace tarq {

// IntervalIndex addresses this table by position, and ApplySettings turns it back into minutes the
// same way, so reordering items changes which interval an index means.
const std::vector<TBackupInterval> kBackupIntervals = {
    {"Не чаще чем раз в три минуты", 3},        {"Не чаще чем раз в пять минут", 5},
    {"Не чаще чем раз в десять минут", 10},     {"Не чаще чем раз в пятнадцать минут", 15},
    {"Не чаще чем раз в полчаса", 30},          {"Не чаще чем раз в сорок пять минут", 45},
    {"Не чаще чем раз в час", 60},              {"Не чаще чем раз в два часа", 120},
    {"Не чаще чем раз в три часа", 180},        {"Не чаще чем раз в четыре часа", 240},
};

namespace {

constexpr char kSection[] = "backups";

// Only a leading pair of backslashes counts here, while HasShareMark accepts a pair anywhere:
// "a\\\\b" is handled as a share by ApplySettings but shows no login fields.
bool IsSharePath(const std::string& path) { return path.compare(0, 2, "\\\\") == 0; }

// A network path for the settings check: two backslashes anywhere.
bool HasShareMark(const std::string& path) { return path.find("\\\\") != std::string::npos; }

enum class TRight { Create, Write, Delete };

std::string NoRightText(TRight right, const std::string& folder, const std::string& login) {
  // An empty login gives the current-user wording; the switch then appends the phrase for the
  // missing right.
  std::string text = login.empty() ? "У текущего пользователя отсутствуют права на \r\n"
                                   : "У пользователя \"" + login + "\" отсутствуют права на \r\n";
  switch (right) {
    case TRight::Create:
      text += "создание каталога ";
      break;
    case TRight::Write:
      text += "запись в каталог ";
      break;
    case TRight::Delete:
      text += "удаление в каталоге ";
      break;
  }
  return text + "\"" + folder + "\".";
}

}  // namespace

// Minutes that match no item keep the current selection: 30 gives index 4, 7 gives current.
int BackupIntervalIndex(int minutes, int current) {
  for (size_t i = 0; i < kBackupIntervals.size(); ++i)
    if (kBackupIntervals[i].Minutes == minutes) return static_cast<int>(i);
  return current;
}

std::string GetFormLockHolders(TProxy& proxy) {
  TStringList locks;
  proxy.GetLocks(locks);
  return FormLockHolders(locks, true);
}

void WriteBackupSettings(const std::string& fileName, const std::string& path,
                         const std::string& user, const std::string& password, int interval) {
  TMemIniFile ini;
  {
    std::ifstream old(fileName, std::ios::binary);
    std::ostringstream bytes;
    bytes << old.rdbuf();
    ini.SetText(bytes.str());
  }
  ini.WriteString(kSection, "path", path);
  ini.WriteString(kSection, "user", user);
  ini.WriteString(kSection, "password", EncodePassword(password));
  // A non-positive interval leaves any interval already in the file as it was.
  if (interval > 0) ini.WriteString(kSection, "interval", std::to_string(interval));

  // Written beside and moved over the old file, so that a failed write
  // leaves the old settings whole.
  ForceDirs(ExtractParentDir(fileName));
  const std::string text = ini.GetText();
  const std::string temporary = fileName + ".new";
  // A file left by a write that broke off goes first; the new one is ours.
  ::unlink(temporary.c_str());
  // Mode 0600 because the file holds the stored password.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw EInOutError("Не удалось записать файл \"" + fileName + "\"");
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // fsync runs before the rename so the new contents are on disk before they replace the old file;
  // close is still attempted after a failed write.
  written = ::fsync(fd) == 0 && written;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), fileName.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw EInOutError("Не удалось записать файл \"" + fileName + "\"");
  }
}

TBackupsPage::TBackupsPage(TStructure& configuration, TProxy& proxy)
    : configuration_(configuration), proxy_(proxy) {}

void TBackupsPage::Load() {
  lockServer_ = IsLockServerPath(configuration_.DataPath());
  if (lockServer_) {
    Folder.clear();
    proxy_.GetBackupPath(Folder);
    // The server supplies no login or password, so the fields are cleared.
    IntervalIndex = BackupIntervalIndex(proxy_.GetBackupInterval(), IntervalIndex);
    Login.clear();
    Password.clear();
  } else {
    const TBackupSettings settings = ReadBackupSettings();
    Folder = settings.Path;
    Login = settings.User;
    Password = settings.Password;
    IntervalIndex = BackupIntervalIndex(settings.Interval, IntervalIndex);
  }
  RefreshBackups();
}

bool TBackupsPage::LoginVisible() const { return SettingsEnabled() && IsSharePath(Folder); }

bool TBackupsPage::CanUseSelected() const {
  return Selected >= 0 && Selected < static_cast<int>(Backups.size());
}

std::string TBackupsPage::SelectedName() const { return CanUseSelected() ? Backups[Selected] : ""; }

void TBackupsPage::RefreshBackups() {
  Backups.clear();
  // Selected is reset because positions change when the list is reloaded.
  Selected = -1;
  TStringList names;
  proxy_.GetBackups(names);
  for (int i = 0; i < names.Count(); ++i) Backups.push_back(names[i]);
  std::sort(Backups.begin(), Backups.end());
}

void TBackupsPage::MakeBackup() {
  proxy_.ForceBackup();
  RefreshBackups();
}

void TBackupsPage::ExploreBackup() {
  if (!CanUseSelected()) return;
  std::string file;
  // The file is opened only when the fetch succeeds and yields a path.
  if (proxy_.GetBackup(SelectedName(), "", file) && !file.empty()) ShowFile(file, "", false);
}

void TBackupsPage::RestoreBackup() {
  if (!CanUseSelected()) return;
  const std::string holders = GetFormLockHolders(proxy_);
  // Any form lock holder blocks the restore; the names follow the warning text.
  if (!holders.empty()) {
    MessageHook(Owner,
                "Восстановление невозможно, пока следующие \r\nпользователи работают с "
                "отчетностью:" + holders,
                "Предупреждение", kMbOk | kMbIconWarning);
    return;
  }
  const std::string name = SelectedName();
  // A failed restore returns without a message of its own.
  if (!proxy_.RestoreBackup(name, true)) return;
  MessageHook(Owner, "Данные успешно восстановлены из архива\r\n" + name, "Сообщение", kMbOk);
  RefreshBackups();
}

void TBackupsPage::Error(const std::string& text) const {
  MessageHook(Owner, text, "Ошибка", kMbOk | kMbIconError);
}

bool TBackupsPage::ProveFolder(const std::string& folder, const std::string& login) {
  // A share is reached through the folder its connection shows.
  const std::string local = NetworkFolderLocalPath(folder);
  // A relative folder would land wherever the program was started.
  if (local.empty() || local[0] != '/') {
    Error(NoRightText(TRight::Create, folder, login));
    return false;
  }
  try {
    ForceDirs(local);
  } catch (const std::exception&) {
    Error(NoRightText(TRight::Create, folder, login));
    return false;
  }
  // A fixed probe name; O_TRUNC reuses a probe left behind by an earlier check.
  const std::string probe = local + "/tarqLocks.tmp";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::close(fd) != 0) {
    Error(NoRightText(TRight::Write, folder, login));
    return false;
  }
  if (::unlink(probe.c_str()) != 0) {
    Error(NoRightText(TRight::Delete, folder, login));
    return false;
  }
  return true;
}

bool TBackupsPage::ApplySettings() {
  // Lock-server settings cannot be changed here, so there is nothing to apply.
  if (lockServer_) return true;
  const std::string folder = Folder;
  const std::string login = Login;
  if (HasShareMark(folder)) {
    bool connected = false;
    // Without a login, the share is used with whatever access already exists.
    if (!login.empty()) {
      const std::string error = ConnectNetworkFolder(folder, login, Password, false);
      if (!error.empty()) {
        Error("Ошибка сетевого подключения к ресурсу \"" + folder + "\" " + error);
        return false;
      }
      connected = true;
    }
    if (!ProveFolder(folder, login)) {
      // Only a connection made by this call is undone.
      if (connected) DisconnectNetworkFolder(folder);
      return false;
    }
  } else {
    // Only the local branch needs this check: a path that passed HasShareMark cannot be empty.
    if (folder.empty()) {
      Error("Не задан каталог для резервного копирования.");
      return false;
    }
    if (!ProveFolder(folder, "")) return false;
  }

  const std::string fileName = BackupSettingsFileName();
  // An out-of-range index gives 0, so no interval is written and the previous one stays.
  const int minutes = IntervalIndex >= 0 && IntervalIndex < static_cast<int>(kBackupIntervals.size())
                          ? kBackupIntervals[IntervalIndex].Minutes
                          : 0;
  try {
    WriteBackupSettings(fileName, folder, login, Password, minutes);
  } catch (const std::exception& error) {
    Error(error.what());
    return false;
  }
  // Read back from the file, so the runtime gets the interval actually stored, including a kept
  // earlier value.
  proxy_.SetBackupInterval(ReadBackupSettings(fileName).Interval);
  // The runtime opens the folder a share's connection shows.
  proxy_.SetBackupPath(NetworkFolderLocalPath(folder));
  RefreshBackups();
  MessageHook(Owner, "Настройки активированы", "Информация", kMbOk | kMbIconInformation);
  return true;
}

}  // namespace tarq
