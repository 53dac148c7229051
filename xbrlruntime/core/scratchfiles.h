// Temporary files and folders the runtime writes before it swaps them into
// place (atomic replacement), removed again when the work fails.
#pragma once

#include <string>

namespace tarq {

class TStream;

// Prefix of every temporary name, so that listings of a place skip them.
inline constexpr char kScratchPrefix[] = ".~xbrl-";

// An empty new file in folder, deleted with the object unless Keep was
// called (after it was renamed into place).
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
// old or the new content, never a part. Makes missing folders.
void WriteFileAtomically(const std::string& target, TStream& source);

// Flushes a file's data to disk; raises EInOutError.
void SyncFile(const std::string& path);

}  // namespace tarq
