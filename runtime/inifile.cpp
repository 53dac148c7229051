#include "runtime/inifile.h"

#include <fstream>
#include <iterator>

#include "platform/stringlist.h"
#include "platform/sysutils.h"

namespace tarq {

void ReadIniFile(const std::string& fileName, const TIniVisitor& visit) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  TStringList lines;
  lines.SetText(text);
  std::string section;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string line = Trim(lines[i]);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t end = line.find(']');
      section = Trim(line.substr(1, end == std::string::npos ? std::string::npos : end - 1));
      continue;
    }
    const size_t equal = line.find('=');
    if (equal == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, equal));
    std::string value = Trim(line.substr(equal + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    visit(section, key, value);
  }
}

}  // namespace tarq
