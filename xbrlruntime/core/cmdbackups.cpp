// Backups of a data place and their settings.
#include <filesystem>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "xbrlruntime/core/backups.h"
#include "xbrlruntime/core/commands.h"
#include "xbrlruntime/core/eventlog.h"
#include "xbrlruntime/core/placedb.h"
#include "xbrlruntime/core/placepath.h"
#include "xbrlruntime/core/rterrors.h"
#include "xbrlruntime/core/runtimecore.h"
#include "xbrlruntime/core/scratchfiles.h"
#include "xbrlruntime/core/ziparchive.h"

namespace tarq {

namespace {

// The longest interval accepted: a week.
constexpr int kMaxBackupInterval = 7 * 24 * 60;
// An archive that came in a request, as its errors name it.
constexpr char kReceivedArchive[] = "Полученный архив";

std::string BackupRoot(TCommand& c) {
  std::string root = c.Core.BackupFolder(c.Settings);
  if (root.empty()) throw Exception("Папка резервных копий не задана");
  return root;
}

bool HasData(const std::string& dataFile) {
  std::error_code error;
  return std::filesystem::is_regular_file(dataFile, error);
}

void LogSuccess(TCommand& c, const std::string& text) {
  if (auto db = c.OpenForReading()) AddLogEntry(*db, kLogSuccess, text);
}

// A new backup now, whatever the interval says; a place without data (not
// yet created) or a scratch place has nothing to keep.
std::string MakeBackup(TCommand& c) {
  if (!HasData(c.Place) || IsScratchPlace(c.Place)) return {};
  TPlaceBackups backups(BackupRoot(c), c.Place);
  const std::string name = backups.Create();
  c.Core.NoteBackup(backups.Folder(), Now());
  LogSuccess(c, "Создана резервная копия " + name);
  return name;
}

void ForceBackup(TCommand& c) { MakeBackup(c); }

void GetBackups(TCommand& c) {
  TStringList names;
  const std::string root = c.Core.BackupFolder(c.Settings);
  if (!root.empty())
    for (const std::string& name : TPlaceBackups(root, c.Place).Names()) names.Add(name);
  c.Out.WriteStrings(&names);
}

// "" is the present state of the work files, archived now.
void GetBackup(TCommand& c) {
  const std::string name = c.In.ReadString();
  if (name.empty()) {
    if (!HasData(c.Place)) throw Exception("Нет данных для резервной копии: \"" + c.Place + "\"");
    TScratchFolder scratch;
    const std::string zipFile = scratch.Path() + "/work.zip";
    ArchiveWorkFiles(c.Place, zipFile);
    TFileStream archive(zipFile, fmOpenRead);
    c.Out.WriteStream(archive);
    return;
  }
  TPlaceBackups backups(BackupRoot(c), c.Place);
  if (!backups.Exists(name)) throw Exception("Резервная копия \"" + name + "\" не найдена");
  TFileStream archive(backups.FileOf(name), fmOpenRead | fmShareDenyNone);
  c.Out.WriteStream(archive);
}

// Replaces the work files by an archive, after the interval backup of what
// they hold now.
void RestoreFrom(TCommand& c, const std::string& zipFile, const std::string& what,
                 const std::string& title) {
  c.Core.BackupBeforeChange(c.Place, c.Settings);
  RestoreWorkFiles(zipFile, c.Place, title);
  LogSuccess(c, "Данные восстановлены из " + what);
}

// "" replaces the work files by the archive; a name stores it as that backup.
void PutBackup(TCommand& c) {
  const std::string name = c.In.ReadString();
  TScratchFolder scratch;
  const std::string zipFile = scratch.Path() + "/put.zip";
  {
    const std::unique_ptr<TStream> file = CreatePrivateFile(zipFile);
    c.In.ReadStream(*file);
  }
  // The archive came in the request: its scratch copy is no file to name.
  if (name.empty()) {
    RestoreFrom(c, zipFile, "архива", kReceivedArchive);
    return;
  }
  TPlaceBackups(BackupRoot(c), c.Place).Store(name, zipFile, kReceivedArchive);
}

// With the flag the present state is kept as one more backup first.
void RestoreBackup(TCommand& c) {
  const std::string name = c.In.ReadString();
  const bool backupFirst = c.In.ReadBoolean();
  TPlaceBackups backups(BackupRoot(c), c.Place);
  if (!backups.Exists(name)) throw Exception("Резервная копия \"" + name + "\" не найдена");
  // The archive is copied first: the backup made below may drop the oldest
  // archives, this one among them.
  TScratchFolder scratch;
  const std::string zipFile = scratch.Path() + "/restore.zip";
  std::filesystem::copy_file(backups.FileOf(name), zipFile);
  if (backupFirst) MakeBackup(c);
  RestoreFrom(c, zipFile, "резервной копии " + name, ArchiveTitle(backups.FileOf(name)));
}

void GetBackupPath(TCommand& c) { c.Out.WriteString(c.Core.BackupFolder(c.Settings)); }

void SetBackupPath(TCommand& c) { c.Core.SetBackupFolder(c.In.ReadString()); }

void GetBackupInterval(TCommand& c) { c.Out.WriteInteger(c.Core.BackupInterval(c.Settings)); }

void SetBackupInterval(TCommand& c) {
  const int minutes = c.In.ReadInteger();
  if (minutes <= 0 || minutes > kMaxBackupInterval)
    throw ERequestError("Недопустимый интервал резервного копирования: " + std::to_string(minutes));
  c.Core.SetBackupInterval(minutes);
}

constexpr TCommandInfo kBackupCommands[] = {
    {"FORCE_BACKUP", TPlaceKind::DataFile, ForceBackup},
    {"GET_BACKUPS", TPlaceKind::DataFile, GetBackups},
    {"GET_BACKUP", TPlaceKind::DataFile, GetBackup},
    {"PUT_BACKUP", TPlaceKind::DataFile, PutBackup},
    {"RESTORE_BACKUP", TPlaceKind::DataFile, RestoreBackup},
    {"GET_BACKUP_PATH", TPlaceKind::DataFile, GetBackupPath},
    {"SET_BACKUP_PATH", TPlaceKind::DataFile, SetBackupPath},
    {"GET_BACKUP_INTERVAL", TPlaceKind::DataFile, GetBackupInterval},
    {"SET_BACKUP_INTERVAL", TPlaceKind::DataFile, SetBackupInterval},
};

}  // namespace

std::span<const TCommandInfo> BackupCommands() { return kBackupCommands; }

}  // namespace tarq
