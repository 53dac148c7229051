// Temporary files and folders the runtime writes before it swaps them into
// place (atomic replacement), removed again when the work fails, and the
// making of the files and folders of a data place, which are their owner's
// alone whatever the umask: files 0600, folders 0700.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tarq {

class TStream;

// Prefix of every temporary name, so that listings of a place skip them.
inline constexpr char kScratchPrefix[] = ".~xbrl-";

// An empty new file in folder with mode 0600, deleted with the object
// unless MoveTo renamed it into place.
class TScratchFile {
 public:
  explicit TScratchFile(const std::string& folder);
  ~TScratchFile();
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;

  const std::string& Path() const { return path_; }
  // Renames the file over target (same file system) and forgets it.
  void MoveTo(const std::string& target);

 private:
  std::string path_;
};

// A new private folder in parent (the system's temporary folder when
// parent is empty), deleted with everything in it.
class TScratchFolder {
 public:
  explicit TScratchFolder(const std::string& parent = {});
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Writes the whole source (from its start) to a new file beside target,
// flushes it to disk and renames it over target, so that readers see the
// old or the new content, never a part. Makes missing folders. A new file is
// private; one that replaces a file keeps that file's mode.
void WriteFileAtomically(const std::string& target, TStream& source);
// The same with the content that write writes into the new file (open for
// writing at its start); what write raises leaves target as it was.
void WriteFileAtomically(const std::string& target, const std::function<void(TStream&)>& write);

// Makes folder and its missing parents, each with mode 0700; raises
// EInOutError.
void MakePrivateFolders(const std::string& folder);

// A new or emptied file open for writing, with mode 0600; raises
// EInOutError.
std::unique_ptr<TStream> CreatePrivateFile(const std::string& fileName);

// Flushes a file's data to disk; raises EInOutError.
void SyncFile(const std::string& path);

}  // namespace tarq
