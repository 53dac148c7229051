// What a batch task's log file may never be. Each run starts its log afresh,
// so a log that is the data place's store, a file the task reads or the task
// itself would empty that file; nor may a log be made among the files the
// program keeps (a data place of any organisation and period, wherever its
// root is, the backups, the settings), which its backups would carry and a
// restore write back, nor among the user's certificates and private keys.
// The run is refused instead, before anything is written to the file.
//
// The log is checked twice. By its path before the task is checked, so that
// a refusal leaves everything as it was: two existing paths are compared by
// their device and inode (links of either kind, "..", relative spellings), a
// path that does not exist yet by where it would be made, its symbolic
// links followed. And as the file it is once opened, before the first line
// goes in: by then the run has made or opened the store, and a name such as
// "/proc/self/fd/4", or a link into a folder the run has made, leads to a
// file only now. A file still to be made is checked by the folder it is to
// be made in, before it is made.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/samefile.h"

namespace tarq {

// A file the log is not written over, or a folder no log is made in (nor
// in any folder below it), with the words that name it in the refusal
// ("сам файл задания", "файл хранилища данных \"...\"").
struct TLogKeptFile {
  std::string Path;
  std::string What;
  bool Folder = false;
};

// The folder, named by folderWhat and its path, and every regular file now
// in it, named by fileWhat and the file's path (a link to one from outside
// is the same file).
void AddLogKeptFolder(std::vector<TLogKeptFile>& kept, const std::string& folder, const std::string& fileWhat,
                      const std::string& folderWhat);

// What a local data root keeps: each data place in it (a folder
// "<organisation>/<period>/<kind>" that holds a store), as AddLogKeptFolder
// adds it, and its preferences folder.
void AddLogKeptDataRoot(std::vector<TLogKeptFile>& kept, const std::string& dataRoot);

// Whether the two paths name one file, existing or to be made.
bool SameFileOnDisk(const std::string& first, const std::string& second);

// Where a path that does not exist yet would be made: a symbolic link that
// leads nowhere yet is followed to the file opening it would create.
std::filesystem::path WhereMade(const std::string& path);

// A regular file the process was started with on a descriptor from 3 on:
// a wrapper that keeps runs apart by locking the log (`flock run.log
// tarqReports task`) hands the descriptor it locked on to the run.
struct THandedFile {
  int Fd = -1;
  dev_t Device = 0;
  ino_t Inode = 0;
};

// The regular files on the descriptors from 3 on, noted once at the
// program's start before it opens any of its own; HandedFiles() gives them,
// none when they were never noted.
void NoteHandedFiles();
const std::vector<THandedFile>& HandedFiles();

// The refusals of one task's log file, named logName in the task, against
// the files and folders kept. Each gives the line that refuses the log, or
// "" when it may be written there. Besides the ones kept, a log is never a
// regular file this process holds open (the runtime's files, whatever name
// reaches them; the standard input, output or error redirected from or to
// a file), never lies in a folder that holds a store "data.xbrldb" (a data
// place of any root), and is never an existing file that is no text (a
// database, an archive, a workbook, binary data) or a block device. A file
// handed to the process at its start is not the program's own: the run
// writes to it as a log others hold (see Handed).
class TLogGuard {
 public:
  TLogGuard(std::string logName, std::vector<TLogKeptFile> kept, std::vector<THandedFile> handed = {});

  // The log by its path, before the run.
  std::string PathRefusal(const std::string& logFile) const;
  // The log as opened: fd is the file.
  std::string OpenedRefusal(int fd) const;
  // A log still to be made, by the folder it is to be made in (folderFd).
  std::string FolderRefusal(int folderFd) const;
  // Whether the log opened (fd) is a file handed to the process at its
  // start, which whoever started the run still holds.
  bool Handed(int fd) const;

 private:
  // The line that names what the log would be written over.
  std::string Refusal(const std::string& what) const;
  // What a log in folder would be made among.
  std::string FolderWhat(const std::filesystem::path& folder) const;
  // What the existing file of fd (or of path, when fd is -1) is that no
  // log may be, besides a file kept: one the program holds open, or no text.
  std::string FileWhat(int fd, const std::string& path) const;

  std::string logName_;
  std::vector<TLogKeptFile> kept_;
  std::vector<THandedFile> handed_;
};

}  // namespace tarq
