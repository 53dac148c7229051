/*
 * ReadIniFile loads the file's bytes whole and unconverted into a TMemIniFile and hands it to
 * VisitIniFile, which asks the ini for its sections, then for each section's lines, and reports
 * every line holding "=" to the visitor.
 */
#include "runtime/inifile.h"

#include <fstream>
#include <iterator>

#include "platform/stringlist.h"
#include "runtime/meminifile.h"

namespace tarq {

void ReadIniFile(const std::string& fileName, const TIniVisitor& visit) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TMemIniFile ini;
  ini.SetText(bytes);
  VisitIniFile(ini, visit);
}

void VisitIniFile(const TMemIniFile& ini, const TIniVisitor& visit) {
  TStringList sections, lines;
  ini.ReadSections(sections);
  for (int s = 0; s < sections.Count(); ++s) {
    ini.ReadSectionValues(sections[s], lines);
    for (int i = 0; i < lines.Count(); ++i) {
      if (lines[i].find('=') == std::string::npos) continue;
      std::string value = lines.ValueFromIndex(i);
      // The size check keeps a lone quote from counting as both ends; a value of three quotes
      // becomes one quote.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      visit(sections[s], lines.Names(i), value);
    }
  }
}

}  // namespace tarq
