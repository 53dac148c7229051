// Ini files: settings files of models and dictionaries read into memory
// (UTF-8 with or without a byte-order mark, else windows-1251) and written
// back, and the plain reader that visits a file's entries.
#include <cstdlib>
#include <string>

#include "fuzz/fuzzinput.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "runtime/inifile.h"
#include "runtime/meminifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  const std::string_view bytes = fuzz::Text(data, size);

  TMemIniFile ini;
  ini.SetText(bytes);
  TStringList sections;
  ini.ReadSections(sections);
  for (int i = 0; i < sections.Count() && i < 64; ++i) {
    TStringList lines;
    ini.ReadSectionValues(sections[i], lines);
    for (int j = 0; j < lines.Count() && j < 64; ++j)
      ini.ReadString(sections[i], lines.Names(j), "");
  }
  VisitIniFile(ini, [](const std::string&, const std::string&, const std::string&) {});
  // What is written back reads as the same settings, unless dropping lines
  // (comments, lines before the first section) left windows-1251 text that
  // reads as UTF-8: telling the two apart is a guess by design.
  TMemIniFile again;
  again.SetText(ini.GetText());
  if (again.Encoding() == ini.Encoding() && !again.SameContent(ini)) std::abort();
  ini.WriteString("Main", "Key", "value");
  ini.DeleteKey(sections.Count() > 0 ? sections[0] : "Main", "Key");

  fuzz::ClearScratch();
  const std::string file = fuzz::WriteScratchFile("settings.ini", bytes);
  ReadIniFile(file, [](const std::string&, const std::string&, const std::string&) {});
  return 0;
}
