// Copying a file to a path whose folders may not exist yet.
#pragma once

#include <string>

namespace tarq {

// Copies source to target, creating the target's missing folders; both names
// take "\" and "/" as separators, and a share path ("\\server\share\...")
// stands for its place under the connected share. The copy is written under a
// temporary name beside the target and renamed over it once complete, so a
// failed copy never leaves a target that looks whole; an existing target keeps
// its permissions. Returns true; raises EInOutError when the source cannot be
// read, the target cannot be written or a share is not connected, and the
// folder errors of ForceFolders.
bool CopyFileWithFolders(const std::string& source, const std::string& target);

}  // namespace tarq
