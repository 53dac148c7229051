/*
 * Tells whether a folder lies on a local or a network file system, from the type of the mount that
 * holds it. GetFolderDriveType reads the kernel's mount table and resolves links. DriveTypeOf
 * takes that table as text, normalises the path, finds the longest mount point holding it, and
 * looks that mount's type up in kRemoteTypes. Relative paths give NoRootDir, and a type not in the
 * list counts as Fixed.
 */
#include "platform/drivetype.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace tarq {

namespace {

// File systems whose data live on another computer.
constexpr std::array<std::string_view, 14> kRemoteTypes = {
    "nfs",        "nfs4",     "cifs",     "smb3",        "smbfs",          "ncpfs",
    "coda",       "afs",      "ceph",     "glusterfs",   "fuse.sshfs",     "fuse.gvfsd-fuse",
    "fuse.davfs", "fuse.glusterfs"};

// Mount points escape blanks, tabs, line breaks and backslashes as \ooo.
std::string Unescape(const std::string& field) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) &&
        octal(field[i + 2]) && octal(field[i + 3])) {
      // Three octal digits make one byte: \040 gives 32, a blank.
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// Does the mount point hold path (both absolute, without "." or "..")?
bool Holds(const std::string& mountPoint, const std::string& path) {
  if (mountPoint == "/") return true;
  // A boundary is required, so /mnt/data does not hold /mnt/database.
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

}  // namespace

TDriveType DriveTypeOf(const std::string& text, const std::string& mounts) {
  if (text.empty() || text[0] != '/') return TDriveType::NoRootDir;
  std::string path = std::filesystem::path(text).lexically_normal().string();
  // lexically_normal keeps the trailing slash of "/a/b/"; it is removed so that Holds can match a
  // mount point exactly.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  std::istringstream lines(mounts);
  std::string line, best, bestType;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, mountPoint, type;
    if (!(fields >> device >> mountPoint >> type)) continue;
    mountPoint = Unescape(mountPoint);
    // With >=, a later line for the same mount point wins over an earlier one.
    if (Holds(mountPoint, path) && mountPoint.size() >= best.size()) {
      best = mountPoint;
      bestType = type;
    }
  }
  for (std::string_view remote : kRemoteTypes)
    if (bestType == remote) return TDriveType::Remote;
  return TDriveType::Fixed;
}

TDriveType GetFolderDriveType(const std::string& path) {
  // The mounts see the folder as the kernel does: through its links.
  std::error_code error;
  const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
  std::ifstream file("/proc/self/mounts");
  std::ostringstream mounts;
  mounts << file.rdbuf();
  if (path.empty() || path[0] != '/') return TDriveType::NoRootDir;
  // When the path cannot be resolved, it is used as given.
  return DriveTypeOf(error ? path : real.string(), mounts.str());
}

}  // namespace tarq
