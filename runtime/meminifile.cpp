/*
 * Parses ini file bytes into ordered sections of trimmed "name=value" lines and writes them back
 * in the encoding found on reading. SetText chooses that encoding first (byte-order mark, then
 * UTF-8, else windows-1251) and converts the text to UTF-8, so every lookup and edit works on
 * UTF-8 text; GetText converts back only at the end. The const Find is the single case-insensitive
 * section lookup, and the non-const one reuses it. Value lines are matched through HasName.
 */
#include "runtime/meminifile.h"

#include <algorithm>
#include <utility>

#include "platform/codepage.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A line that names one of the section's values.
bool HasName(const std::string& line, std::string_view name) {
  // The "=" test is needed because IniLineName returns a whole line that has no "="; without it, a
  // bare line "Debug" would be taken as the value named "Debug".
  return line.find('=') != std::string::npos && AnsiSameText(IniLineName(line), name);
}

}  // namespace

std::string_view IniLineName(std::string_view line) {
  const size_t equal = line.find('=');
  return equal == std::string_view::npos ? line : line.substr(0, equal);
}

std::string_view IniLineValue(std::string_view line) {
  const size_t equal = line.find('=');
  return equal == std::string_view::npos ? std::string_view() : line.substr(equal + 1);
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::SetText(std::string_view bytes) {
  std::string text;
  if (bytes.starts_with(kBom)) {
    encoding_ = TEncoding::Utf8Bom;
    text = bytes.substr(kBom.size());
  } else if (Utf8Sanitize(bytes) == bytes) {
    encoding_ = TEncoding::Utf8;
    text = bytes;
  } else {
    encoding_ = TEncoding::Cp1251;
    text = Cp1251ToUtf8(bytes);
  }
  sections_.clear();
  TStringList lines;
  lines.SetText(text);
  TSection* current = nullptr;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string line = Trim(lines[i]);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[' && line.back() == ']') {
      const std::string name = Trim(line.substr(1, line.size() - 2));
      // A repeated section header, in any case, adds its lines to the first section of that name,
      // which keeps its first position; so sections_ never holds two sections that Find cannot
      // tell apart.
      current = Find(name);
      if (current == nullptr) current = &sections_.emplace_back(TSection{name, {}});
      continue;
    }
    // Lines before the first section header are dropped here, so GetText never writes them back.
    if (current == nullptr) continue;
    const size_t equal = line.find('=');
    if (equal == std::string::npos) {
      current->Lines.push_back(line);
    } else {
      // Blanks around the "=" go, so "  Port = 25 " is stored as "Port=25"; a line without "=" is
      // kept trimmed but whole.
      current->Lines.push_back(Trim(line.substr(0, equal)) + "=" + Trim(line.substr(equal + 1)));
    }
  }
}

std::string TMemIniFile::GetText() const {
  std::string text;
  for (const TSection& section : sections_) {
    text += "[" + section.Name + "]\r\n";
    for (const std::string& line : section.Lines) text += line + "\r\n";
    text += "\r\n";
  }
  switch (encoding_) {
    case TEncoding::Utf8:
      return text;
    case TEncoding::Utf8Bom:
      return std::string(kBom) + text;
    case TEncoding::Cp1251:
      return Utf8ToCp1251(text);
  }
  return text;
}

const TMemIniFile::TSection* TMemIniFile::Find(std::string_view section) const {
  for (const TSection& s : sections_)
    if (AnsiSameText(s.Name, section)) return &s;
  return nullptr;
}

TMemIniFile::TSection* TMemIniFile::Find(std::string_view section) {
  // The cast only removes the const that the shared lookup added, since this overload runs on a
  // non-const object.
  return const_cast<TSection*>(std::as_const(*this).Find(section));
}

bool TMemIniFile::SectionExists(std::string_view section) const {
  return Find(section) != nullptr;
}

void TMemIniFile::ReadSections(TStringList& sections) const {
  sections.Clear();
  for (const TSection& s : sections_) sections.Add(s.Name);
}

void TMemIniFile::ReadSectionValues(std::string_view section, TStringList& lines) const {
  lines.Clear();
  if (const TSection* s = Find(section))
    for (const std::string& line : s->Lines) lines.Add(line);
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view name,
                                    const std::string& defaultValue) const {
  if (const TSection* s = Find(section)) {
    for (const std::string& line : s->Lines)
      if (HasName(line, name)) return std::string(IniLineValue(line));
  }
  return defaultValue;
}

void TMemIniFile::WriteString(std::string_view section, std::string_view name,
                              std::string_view value) {
  TSection* s = Find(section);
  // Unlike SetText, the name and value are stored untrimmed, so a value with blanks around it
  // reads back differently after GetText and SetText.
  if (s == nullptr) s = &sections_.emplace_back(TSection{std::string(section), {}});
  std::string line = std::string(name) + "=" + std::string(value);
  for (std::string& existing : s->Lines) {
    if (HasName(existing, name)) {
      existing = std::move(line);
      return;
    }
  }
  s->Lines.push_back(std::move(line));
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view name) {
  if (TSection* s = Find(section)) {
    auto it = std::find_if(s->Lines.begin(), s->Lines.end(),
                           [&](const std::string& line) { return HasName(line, name); });
    // Only the first matching line goes; a later line of the same name, left from the file, then
    // becomes the one ReadString finds.
    if (it != s->Lines.end()) s->Lines.erase(it);
  }
}

void TMemIniFile::EraseSection(std::string_view section) {
  std::erase_if(sections_, [&](const TSection& s) { return AnsiSameText(s.Name, section); });
}

bool TMemIniFile::SameContent(const TMemIniFile& other) const {
  if (sections_.size() != other.sections_.size()) return false;
  for (size_t i = 0; i < sections_.size(); ++i) {
    // Names compare here with case, unlike Find, and the encoding is not compared.
    if (sections_[i].Name != other.sections_[i].Name ||
        sections_[i].Lines != other.sections_[i].Lines)
      return false;
  }
  return true;
}

}  // namespace tarq
