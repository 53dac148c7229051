#include "core/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>
#include <vector>

#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"

namespace tarq {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A folder that could not be made, said in the user's words; the error
// number stays for the callers that tell a busy file by it.
class EFolderNotMade : public EInOutError {
 public:
  EFolderNotMade(const std::string& folder, int errorCode)
      : EInOutError("", errorCode),
        text_("Не удается создать папку \"" + folder + "\": " + SysErrorReason(errorCode)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

std::string WithSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct TEntry {
  std::string name;
  bool folder;
};

// The entries of an open folder other than "." and "..", in byte order. The
// folder flag comes from the entry itself, so a link is never a folder here.
bool ListEntries(int folderFd, std::vector<TEntry>& entries) {
  const int listFd = dup(folderFd);
  if (listFd < 0) return false;
  DIR* dir = fdopendir(listFd);
  if (dir == nullptr) {
    close(listFd);
    return false;
  }
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      folder = fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(st.st_mode);
    }
    entries.push_back({name, folder});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const TEntry& a, const TEntry& b) { return a.name < b.name; });
  return true;
}

// Deletes what the folder holds: its folders first, then its files, stopping
// at the first failure. Links are files here, whatever they point at.
bool DeleteFolderContents(int folderFd) {
  std::vector<TEntry> entries;
  if (!ListEntries(folderFd, entries)) return false;
  for (const TEntry& entry : entries) {
    if (!entry.folder) continue;
    const int childFd =
        openat(folderFd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (childFd < 0) return false;
    const bool emptied = DeleteFolderContents(childFd);
    close(childFd);
    if (!emptied || unlinkat(folderFd, entry.name.c_str(), AT_REMOVEDIR) != 0) return false;
  }
  for (const TEntry& entry : entries) {
    if (entry.folder) continue;
    if (unlinkat(folderFd, entry.name.c_str(), 0) != 0) return false;
  }
  return true;
}

std::string FnmatchPattern(const std::string& mask) {
  if (mask == "*.*") return "*";
  std::string pattern;
  for (char c : mask) {
    // Brackets are plain characters in a file mask.
    if (c == '[' || c == ']') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

}  // namespace

std::string ExtractParentDir(const std::string& path) {
  std::string folder = ExtractFilePath(path);
  const size_t n = folder.size();
  if (n > 2 && IsSeparator(folder[n - 1]) && IsSeparator(folder[n - 2])) folder.pop_back();
  return folder;
}

void ForceDirs(const std::string& path, mode_t mode) {
  std::string folder = WithSlashes(path);
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || IsFolder(folder)) return;
  // The parent is strictly shorter, so the recursion ends at "/" or "".
  ForceDirs(ExtractParentDir(folder), mode);
  if (mkdir(folder.c_str(), mode) != 0) {
    const int error = errno;
    // Another process may have made it in the meantime.
    if (error == EEXIST && IsFolder(folder)) return;
    throw EFolderNotMade(folder, error);
  }
}

bool DeleteFolderTree(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return false;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool emptied = DeleteFolderContents(fd);
  close(fd);
  return emptied && rmdir(folder.c_str()) == 0;
}

bool MatchesFileMask(const std::string& name, const std::string& mask) {
  return fnmatch(FnmatchPattern(mask).c_str(), name.c_str(), 0) == 0;
}

void FindPaths(const std::string& mask, TStringList& list, bool folders) {
  const std::string path = WithSlashes(mask);
  const size_t slash = path.rfind('/');
  const std::string folderPart = slash == std::string::npos ? "" : path.substr(0, slash);
  const std::string lastPart = slash == std::string::npos ? path : path.substr(slash + 1);

  TStringList candidates;
  if (folderPart.empty()) {
    candidates.Add("");
  } else {
    FindPaths(folderPart, candidates, true);
  }

  std::unordered_set<std::string> known;
  for (int i = 0; i < list.Count(); ++i) known.insert(list[i]);
  for (int c = 0; c < candidates.Count(); ++c) {
    const std::string& candidate = candidates[c];
    const std::string listed = candidate.empty() ? "/" : candidate;
    const int fd = open(listed.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    std::vector<TEntry> entries;
    const bool listedOk = ListEntries(fd, entries);
    close(fd);
    if (!listedOk) continue;
    for (const TEntry& entry : entries) {
      if (!MatchesFileMask(entry.name, lastPart)) continue;
      const std::string full = candidate + "/" + entry.name;
      // A link to a folder counts as a folder here, as a junction does.
      if (IsFolder(full) != folders) continue;
      if (known.insert(full).second) list.Add(full);
    }
  }
}

}  // namespace tarq
