// What a batch task's log file may never be written over. Each run starts
// its log afresh, so a log path that names the data place's store, a file
// the task reads or the task itself would empty that file before the first
// instruction runs. The run is refused instead, before anything is written.
//
// Paths are compared as files: two existing paths by their device and inode
// (links of either kind, "..", relative spellings); a path that does not
// exist yet by where it would be made, its symbolic links followed.
#pragma once

#include <string>
#include <vector>

namespace tarq {

// A file the log is not written over, or a folder no log is made in, with
// the words that name it in the refusal ("сам файл задания", "файл
// хранилища данных \"...\"").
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

// Whether the two paths name one file, existing or to be made.
bool SameFileOnDisk(const std::string& first, const std::string& second);

// How the existing file's first bytes show it is no text (a database, an
// archive, a workbook, other binary data); "" for text, an empty or a
// missing file and anything that is not a regular file.
std::string NonTextContent(const std::string& path);

// The refusal line for the log file logFile (the task names it logName),
// or "" when the log may be written there: it is one of kept, or an
// existing file that is no text.
std::string LogFileRefusal(const std::string& logFile, const std::string& logName,
                           const std::vector<TLogKeptFile>& kept);

}  // namespace tarq
