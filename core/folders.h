// Folder operations on native paths: the parent of a path, creating a folder
// with its parents, deleting a folder tree, and finding paths by a mask whose
// folder parts may hold wildcards. Both "/" and "\" separate folders in the
// paths these take, as in paths read from configuration and task files.
#pragma once

#include <string>
#include <sys/types.h>

namespace tarq {

class TStringList;

// The folder part of a path, up to and including its last separator. A part
// longer than two characters that ends in two separators loses the last one.
std::string ExtractParentDir(const std::string& path);
inline std::string ExtractParentFolder(const std::string& path) { return ExtractParentDir(path); }

// Creates the folder and every missing parent; one trailing separator is
// ignored, and an empty path or an existing folder does nothing. Raises
// EInOutError for a folder that cannot be created. New folders get mode (less
// the umask).
void ForceDirs(const std::string& path, mode_t mode = 0777);
inline void EnsureFolder(const std::string& path) { ForceDirs(path); }
inline void MakeFolderPath(const std::string& path) { ForceDirs(path); }
inline void ForceFolders(const std::string& path) { ForceDirs(path); }

// Deletes the folder and everything below it; true when the folder itself is
// gone. Stops at the first entry it cannot delete and leaves the rest.
// Symbolic links are removed as links, never followed, and a path that is
// itself a link is not deleted.
bool DeleteFolderTree(const std::string& path);

// Adds to list the full paths that match mask, folders when folders is true
// and files otherwise, skipping paths the list already holds. "*" and "?" may
// stand in every part of the mask; a last part "*.*" matches every name. A mask
// with no folder part, like one that starts at "/", is searched from the root
// folder. Names of one folder are added in byte order.
void FindPaths(const std::string& mask, TStringList& list, bool folders);

// Does the name match a single-part mask of "*" and "?" ("*.*" matches all)?
bool MatchesFileMask(const std::string& name, const std::string& mask);

}  // namespace tarq
