// The sheets of an .xls file as python3-xlrd, an independent reader, finds
// them: what the tests of the export of forms read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/platform/xlrddump.h"

namespace tarq::test {

// A workbook as xlrd reads it: sheet name -> its lines "T r c text" and
// "N r c number".
inline std::map<std::string, std::vector<std::string>> ReadWorkbook(const std::string& file) {
  const std::string script = file + ".py";
  const std::string printed = RunXlrdScript(kXlrdScript, file, script, "--sheets");
  std::filesystem::remove(script);
  std::map<std::string, std::vector<std::string>> sheets;
  std::string sheet;
  size_t at = 0;
  while (at < printed.size()) {
    size_t end = printed.find('\n', at);
    if (end == std::string::npos) end = printed.size();
    const std::string line = printed.substr(at, end - at);
    at = end + 1;
    if (line.rfind("S ", 0) == 0) {
      sheet = line.substr(3, line.size() - 4);
      sheets[sheet];
    } else if (!line.empty()) {
      sheets[sheet].push_back(line);
    }
  }
  return sheets;
}

inline bool Holds(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace tarq::test
