// Reading Windows-style ini files entry by entry: "[section]" lines and
// "key=value" lines, names compared without regard to case, comments after
// ";" at the start of a line. A file's text is UTF-8 (with or without a
// byte-order mark) or else windows-1251, and reaches the visitor as UTF-8,
// whichever way the file was opened.
#pragma once

#include <functional>
#include <string>

namespace tarq {

class TMemIniFile;

// Called for every entry in file order.
using TIniVisitor =
    std::function<void(const std::string& section, const std::string& key, const std::string& value)>;

// Visits the entries of the file; a file that does not exist or cannot be
// read has none. Read as TMemIniFile reads a text (see VisitIniFile).
void ReadIniFile(const std::string& fileName, const TIniVisitor& visit);

// Visits the entries of an ini file read into memory, section by section in
// file order (a section named twice is one section). Lines without "=" and
// lines before the first section are no entries; one pair of double quotes
// around a whole value is dropped.
void VisitIniFile(const TMemIniFile& ini, const TIniVisitor& visit);

}  // namespace tarq
