// What kind of storage holds a folder, in place of the drive types of a
// drive letter: a folder on a network file system (NFS, SMB, a share that
// gvfs or sshfs shows) is remote, any other folder of this computer is
// fixed, and a text that names no folder of this computer (a relative path,
// "c:\..." or "\\server\share") has no root directory.
#pragma once

#include <string>

namespace tarq {

enum class TDriveType { NoRootDir, Fixed, Remote };

// The type of the file system mounted at the longest mount point of
// mounts (text in the form of /proc/self/mounts) that holds path. The
// folder itself need not exist.
TDriveType DriveTypeOf(const std::string& path, const std::string& mounts);

// The same against this process's mounts.
TDriveType GetFolderDriveType(const std::string& path);

}  // namespace tarq
