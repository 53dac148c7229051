// The paths a request names (data places, files, backups), made native and
// kept inside the folder they belong to before the runtime touches them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// The name of a data place's file.
inline constexpr char kDataFileName[] = "data.xbrldb";

// Turns the place text of a request into a native path: "\" reads as "/",
// repeated separators and "." segments drop. Raises ERequestError for an
// empty text, a NUL, a drive letter or a ".." segment. With a root, a
// relative text is taken below it and an absolute one must lie inside it,
// and so must the path once the symbolic links of its existing part are
// followed. Without a root the text must be absolute.
std::string ConfinePlace(std::string_view placeText, const std::string& root);

// The text with every path below root that it names written relative to
// root, and root itself as "."; the text as it is for an empty root. For
// the texts a server sends its clients, whose folders are none of theirs.
std::string RelativeToRoot(std::string_view text, const std::string& root);

// Whether name can stand alone as a file name in a folder of ours: not empty,
// no separator of either kind, no drive colon, not "." or "..", no control
// characters, at most 255 bytes.
bool IsPlainFileName(std::string_view name);

// Whether the path names a data place's file.
bool IsDataFile(std::string_view path);

// The names of the last count folders holding path (nearest last); fewer
// when the path is shorter.
std::vector<std::string> ParentFolderNames(std::string_view path, size_t count);

// A scratch place (a data file uploaded for one validation run) has an
// organisation folder whose name begins with "*": the third folder above
// its data file.
bool IsScratchPlace(std::string_view dataFile);

}  // namespace tarq
