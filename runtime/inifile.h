// Reading Windows-style ini files: "[section]" lines and "key=value" lines,
// names compared without regard to case, comments after ";" at the start of a
// line. Texts are UTF-8.
#pragma once

#include <functional>
#include <string>

namespace tarq {

// Called for every entry in file order.
using TIniVisitor =
    std::function<void(const std::string& section, const std::string& key, const std::string& value)>;

// Visits the entries of the file; a file that does not exist or cannot be
// read has none. Blanks around names and values are dropped, and so is one
// pair of double quotes around a whole value; entries before the first
// section belong to the section "".
void ReadIniFile(const std::string& fileName, const TIniVisitor& visit);

}  // namespace tarq
