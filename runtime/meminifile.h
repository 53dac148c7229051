// An ini file held in memory: sections in file order, each with its
// "name=value" lines in order. Section and value names compare without regard
// to case (ASCII and Cyrillic). The text is kept in the encoding it came in
// (UTF-8 with or without a byte-order mark, else windows-1251), so that a file
// shared with older clients is written back the way they read it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarq {

class TStringList;

class TMemIniFile {
 public:
  enum class TEncoding { Utf8, Utf8Bom, Cp1251 };

  TMemIniFile() = default;
  TMemIniFile(const TMemIniFile&) = default;
  TMemIniFile& operator=(const TMemIniFile&) = default;
  virtual ~TMemIniFile();

  // Replaces the content with the file text given as its bytes. Blanks around
  // names, values and section names are dropped, and so are empty lines,
  // lines beginning with ";" and lines before the first section.
  void SetText(std::string_view bytes);
  // The content as file bytes in the encoding it was read in: each section
  // as "[name]", its lines and an empty line, lines ending in CR LF.
  std::string GetText() const;
  TEncoding Encoding() const { return encoding_; }
  void SetEncoding(TEncoding encoding) { encoding_ = encoding; }

  void Clear() { sections_.clear(); }
  bool SectionExists(std::string_view section) const;
  // The section names in file order.
  void ReadSections(TStringList& sections) const;
  // The section's lines as they stand ("name=value"); empty when there is
  // no such section.
  void ReadSectionValues(std::string_view section, TStringList& lines) const;
  std::string ReadString(std::string_view section, std::string_view name,
                         const std::string& defaultValue) const;
  // Replaces the first line of that name in place, or adds a line at the end
  // of the section; a missing section is added at the end.
  void WriteString(std::string_view section, std::string_view name, std::string_view value);
  void DeleteKey(std::string_view section, std::string_view name);
  void EraseSection(std::string_view section);

  // Both hold the same sections with the same lines in the same order.
  bool SameContent(const TMemIniFile& other) const;

 private:
  struct TSection {
    std::string Name;
    std::vector<std::string> Lines;
  };

  const TSection* Find(std::string_view section) const;
  TSection* Find(std::string_view section);

  std::vector<TSection> sections_;
  TEncoding encoding_ = TEncoding::Utf8;
};

// The name of a "name=value" line: the text before the first "=", the whole
// line when it has none.
std::string_view IniLineName(std::string_view line);
// The text after the first "="; empty when there is none.
std::string_view IniLineValue(std::string_view line);

}  // namespace tarq
