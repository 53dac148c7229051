// Backups of data places: zip archives of a place's work files (a consistent
// copy of its data file and the other files of its folder), kept per place
// in a folder of the backup folder and named by the time they were made, and
// restoring a place from such an archive.
#pragma once

#include <string>
#include <vector>

#include "platform/datetime.h"

namespace tarq {

class TSqlDatabase;

// At most this many backups are kept per place; the oldest go first.
inline constexpr size_t kBackupsKept = 100;

class TPlaceBackups {
 public:
  // The backups of dataFile below backupRoot: the sub-folder made of the
  // place's last three folders (organisation, period, kind).
  TPlaceBackups(const std::string& backupRoot, const std::string& dataFile);

  const std::string& Folder() const { return folder_; }

  // Backup names, oldest first (they sort by time as texts).
  std::vector<std::string> Names() const;
  // The archive of a backup; raises ERequestError for a name that is not a
  // plain file name.
  std::string FileOf(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // The time the newest backup was made, 0 when there is none.
  TDateTime NewestTime() const;

  // Archives the place's work files as a new backup named by the present
  // time and drops the oldest beyond kBackupsKept. Returns the name. Raises
  // when the place has no data file.
  std::string Create();
  // Checks the archive as RestoreWorkFiles does, then keeps a copy of it as
  // the backup of that name (replacing one of the same name).
  void Store(const std::string& name, const std::string& zipFile, const std::string& title = "");

 private:
  void Prune();

  std::string dataFile_;
  std::string folder_;
};

// Writes a zip of the place's work files: member data.xbrldb (made with
// SQLite's backup, so it is consistent while others write) and every other
// regular file of the place's folder. Raises when there is no data file.
void ArchiveWorkFiles(const std::string& dataFile, const std::string& zipFile);

// Checks an archive from outside: plain member names, sizes, and a member
// data.xbrldb that is a data file of ours of this schema version or older.
// Errors name the archive by title (ArchiveTitle of the file when empty):
// an archive copied into a scratch folder is named as the user knows it.
void CheckPlaceArchive(const std::string& zipFile, const std::string& title = "");

// Replaces the place's work files by the archive's content after checking it
// as CheckPlaceArchive does: the data file through SQLite's backup into the
// live file (created when missing), the other files one by one atomically.
// Files of the place that the archive lacks are left alone.
void RestoreWorkFiles(const std::string& zipFile, const std::string& dataFile,
                      const std::string& title = "");

// Copies one database into another through SQLite's backup.
void CopyDatabase(TSqlDatabase& source, TSqlDatabase& target);

}  // namespace tarq
