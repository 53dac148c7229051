/*
 * Makes, lists, prunes and restores zip backups of a data place. TPlaceBackups maps a place's data
 * file to its own folder under the backup root, where each backup is a .zip named by the time it
 * was made. Create and Store both write the archive under a scratch name in that folder, sync it,
 * move it to its final name and then prune. ArchiveWorkFiles takes the database through SQLite's
 * online backup before zipping it with the folder's other files. RestoreWorkFiles checks and
 * extracts an archive beside the place, copies the data in through SQLite's backup, raises every
 * model's change count, then renames the other files in.
 */
#include "xbrlruntime/core/backups.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "platform/exceptions.h"
#include "xbrlruntime/core/filetimes.h"
#include "xbrlruntime/core/modelchanges.h"
#include "xbrlruntime/core/placedb.h"
#include "xbrlruntime/core/placepath.h"
#include "xbrlruntime/core/rterrors.h"
#include "xbrlruntime/core/scratchfiles.h"
#include "xbrlruntime/core/sqlitedb.h"
#include "xbrlruntime/core/ziparchive.h"

namespace tarq {

namespace fs = std::filesystem;

namespace {

constexpr char kZipExtension[] = ".zip";

bool IsRegularFile(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a link to a file does not count. An error yields a
  // non-regular type and so false.
  return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

// The data file and the files SQLite keeps beside it are never copied as
// they are; scratch files are ours.
bool IsWorkFile(const std::string& name) {
  if (name.starts_with(kScratchPrefix)) return false;
  // Each suffix is matched by exact equality with the data file name, so only those four names are
  // left out besides scratch names.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    if (name == std::string(kDataFileName) + suffix) return false;
  return true;
}

// "YYYY-MM-DD HH.MM.SS" of the present local time.
std::string TimeName() {
  int year, month, day, hour, minute, second, millisecond;
  const TDateTime now = Now();
  DecodeDate(now, year, month, day);
  DecodeTime(now, hour, minute, second, millisecond);
  char text[32];
  // The name has no milliseconds, so two backups in the same second collide; Create resolves that
  // with a numeric suffix.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d.%02d.%02d", year, month, day, hour, minute,
                second);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// TPlaceBackups

TPlaceBackups::TPlaceBackups(const std::string& backupRoot, const std::string& dataFile)
    : dataFile_(dataFile) {
  fs::path folder(backupRoot);
  for (const std::string& name : ParentFolderNames(dataFile, 3)) folder /= name;
  // lexically_normal folds "." parts and doubled separators, so folder_ is one canonical text.
  folder_ = folder.lexically_normal().string();
}

std::vector<std::string> TPlaceBackups::Names() const {
  std::vector<std::string> names;
  std::error_code error;
  // Iteration ends quietly at the first error, so a missing folder yields no names rather than an
  // exception.
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Scratch files in progress and non-.zip files are skipped. The extension is cut so each name
    // round-trips through FileOf.
    if (name.starts_with(kScratchPrefix) || !name.ends_with(kZipExtension)) continue;
    if (!IsRegularFile(it->path())) continue;
    names.push_back(name.substr(0, name.size() - (sizeof kZipExtension - 1)));
  }
  // Text order is time order because TimeName is fixed width with the largest unit first. A name
  // with a "-2" suffix sorts right after its base and before the next second's name.
  std::sort(names.begin(), names.end());
  return names;
}

std::string TPlaceBackups::FileOf(const std::string& name) const {
  // Both the bare name and the name with .zip must pass IsPlainFileName before any path is built
  // from them.
  if (!IsPlainFileName(name) || !IsPlainFileName(name + kZipExtension))
    throw ERequestError("Недопустимое имя резервной копии \"" + name + "\"");
  return (fs::path(folder_) / (name + kZipExtension)).string();
}

bool TPlaceBackups::Exists(const std::string& name) const { return IsRegularFile(FileOf(name)); }

TDateTime TPlaceBackups::NewestTime() const {
  TDateTime newest = 0;
  for (const std::string& name : Names()) {
    struct stat info;
    // Files that cannot be stat'ed are skipped. The modification time becomes a local day count so
    // it compares as a TDateTime.
    if (::stat(FileOf(name).c_str(), &info) == 0) newest = std::max(newest, LocalDayCount(info.st_mtime));
  }
  return newest;
}

std::string TPlaceBackups::Create() {
  MakePrivateFolders(folder_);
  const std::string base = TimeName();
  std::string name = base;
  // A taken name gets "-2", "-3" and so on until one is free. For example, a second backup in the
  // same second becomes "<time>-2".
  for (int n = 2; Exists(name); ++n) name = base + "-" + std::to_string(n);
  // While being written, the archive carries the scratch prefix in the backup folder, so Names
  // never lists a half-written zip.
  TScratchFile scratch(folder_);
  ArchiveWorkFiles(dataFile_, scratch.Path());
  // Synced before the move so the final name never appears for data that is not yet on disk.
  SyncFile(scratch.Path());
  scratch.MoveTo(FileOf(name));
  // Pruning runs after the new backup exists, so the count includes it.
  Prune();
  return name;
}

void TPlaceBackups::Store(const std::string& name, const std::string& zipFile, const std::string& title) {
  const std::string target = FileOf(name);
  // The archive is checked before any folder is made or file copied, so a rejected archive leaves
  // the backup folder untouched.
  CheckPlaceArchive(zipFile, title);
  MakePrivateFolders(folder_);
  TScratchFile scratch(folder_);
  std::error_code error;
  fs::copy_file(zipFile, scratch.Path(), fs::copy_options::overwrite_existing, error);
  // The copy took the mode of the file it came from.
  if (!error) fs::permissions(scratch.Path(), fs::perms::owner_read | fs::perms::owner_write, error);
  if (error) throw EInOutError("Не удается записать резервную копию \"" + name + "\"", error.value());
  SyncFile(scratch.Path());
  scratch.MoveTo(target);
  Prune();
}

void TPlaceBackups::Prune() {
  std::vector<std::string> names = Names();
  // Names is oldest first, so the first size minus kBackupsKept entries go. For example, 103
  // backups drop the three oldest. Removal errors are ignored.
  if (names.size() <= kBackupsKept) return;
  for (size_t i = 0; i < names.size() - kBackupsKept; ++i) {
    std::error_code error;
    fs::remove(FileOf(names[i]), error);
  }
}

// ---------------------------------------------------------------------------
// Archives

void CopyDatabase(TSqlDatabase& source, TSqlDatabase& target) {
  sqlite3_backup* backup = sqlite3_backup_init(target.Handle(), "main", source.Handle(), "main");
  if (backup == nullptr) target.Check(sqlite3_errcode(target.Handle()));
  // A step of -1 copies every page in one call. Finish runs before either result is checked, so
  // the backup is released, and a step error is reported ahead of the finish result.
  const int step = sqlite3_backup_step(backup, -1);
  const int finish = sqlite3_backup_finish(backup);
  if (step != SQLITE_DONE) target.Check(step);
  target.Check(finish);
}

void ArchiveWorkFiles(const std::string& dataFile, const std::string& zipFile) {
  std::unique_ptr<TSqlDatabase> live = OpenPlaceForReading(dataFile);
  // A null result means the place has no data file.
  if (live == nullptr) throw Exception("Нет данных для резервной копии: \"" + dataFile + "\"");
  TScratchFolder scratch;
  const std::string copy = (fs::path(scratch.Path()) / kDataFileName).string();
  {
    // The consistent copy goes into a scratch folder. Its block closes the copy before zipping,
    // and live is released so the place's file is not held while the rest is zipped.
    TSqlDatabase target(copy, true, kBusyTimeoutMs);
    CopyDatabase(*live, target);
  }
  live.reset();

  TZipWriter zip(zipFile);
  zip.AddFile(kDataFileName, copy);
  const fs::path folder = fs::path(dataFile).parent_path();
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (IsWorkFile(name) && IsRegularFile(it->path())) names.push_back(name);
  }
  // Unlike Names, a listing error raises here, so an archive is never made from a partial listing.
  if (error) throw EInOutError("Не удается прочитать папку \"" + folder.string() + "\"", error.value());
  // Sorted so members enter the zip in a fixed order.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) zip.AddFile(name, (folder / name).string());
  zip.Close();
}

namespace {

// Extracts the checked data member into folder and checks it as a data file.
// The member's scratch copy is no file the user knows: its faults are said
// of the archive.
std::string ExtractDataFile(TZipReader& zip, const std::string& title, const std::string& folder) {
  const int index = zip.IndexOf(kDataFileName);
  // IndexOf gives a negative index when the archive lacks the data member.
  if (index < 0) throw EFormatError(title + " не содержит файла данных");
  const std::string file = (fs::path(folder) / kDataFileName).string();
  zip.Extract(index, file);
  try {
    CheckDataFile(file);
  } catch (const EDatabaseBusy&) {
    // A busy database passes through unchanged, so the caller can tell it apart from a damaged
    // archive.
    throw;
  } catch (const std::exception&) {
    throw EFormatError(title + " не принят: файл данных в нем поврежден или не является файлом данных XBRL");
  }
  return file;
}

std::string TitleOf(const std::string& zipFile, const std::string& title) {
  return title.empty() ? ArchiveTitle(zipFile) : title;
}

}  // namespace

void CheckPlaceArchive(const std::string& zipFile, const std::string& title) {
  TZipReader zip(zipFile, TitleOf(zipFile, title));
  TScratchFolder scratch;
  ExtractDataFile(zip, TitleOf(zipFile, title), scratch.Path());
}

void RestoreWorkFiles(const std::string& zipFile, const std::string& dataFile, const std::string& title) {
  TZipReader zip(zipFile, TitleOf(zipFile, title));
  const std::string folder = fs::path(dataFile).parent_path().string();
  MakePrivateFolders(folder);
  // Inside the place's folder, so the other files move into place by rename.
  TScratchFolder scratch(folder);
  // The data member is checked before any other member is extracted, so a bad archive fails before
  // the place is touched.
  const std::string data = ExtractDataFile(zip, TitleOf(zipFile, title), scratch.Path());
  std::vector<std::string> others;
  for (size_t i = 0; i < zip.Members().size(); ++i) {
    const std::string& name = zip.Members()[i].Name;
    // Only members that IsWorkFile accepts are extracted, so a data member, its SQLite companions
    // or scratch names never replace live files by rename.
    if (!IsWorkFile(name)) continue;
    zip.Extract(static_cast<int>(i), (fs::path(scratch.Path()) / name).string());
    others.push_back(name);
  }

  {
    TSqlDatabase source(data, false, kBusyTimeoutMs);
    std::unique_ptr<TSqlDatabase> live = OpenPlaceForWriting(dataFile);
    // Every model's facts may differ now, and the archive's counts are older
    // than those the clients saw: all go above both.
    std::map<std::string, int64_t> seen;
    // Counts are read from the live file before CopyDatabase overwrites it, then raised in one
    // transaction over the copied data.
    for (const auto& [model, change] : ReadModelChanges(*live)) seen[model] = change.Count;
    CopyDatabase(source, *live);
    TSqlTransaction transaction(*live);
    RaiseAllModelChanges(*live, "восстановление данных из архива", seen);
    transaction.Commit();
  }
  // Other files move in only after the data is in, each synced and then renamed. A failed rename
  // raises with the earlier files already replaced.
  for (const std::string& name : others) {
    const std::string from = (fs::path(scratch.Path()) / name).string();
    SyncFile(from);
    const std::string to = (fs::path(folder) / name).string();
    if (::rename(from.c_str(), to.c_str()) != 0)
      throw EInOutError("Не удается восстановить файл \"" + to + "\"", errno);
  }
}

}  // namespace tarq
