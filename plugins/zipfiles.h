// Packing files into a zip archive on libzip.
#pragma once

#include <string>

namespace tarq {

// Packs the files (full paths joined by ";", empty parts skipped) into a new
// archive at archive, replacing any file there. A file inside baseFolder is
// stored under its path below it, any other under its own name; names are
// UTF-8. Raises Exception with the user's text when a file is missing, two
// files would get one name or the archive cannot be written; the archive is
// then not written.
void ZipFiles(const std::string& baseFolder, const std::string& files, const std::string& archive);

}  // namespace tarq
