// String lists as vectors and back, for comparing lists in one expectation.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/stringlist.h"

namespace tarq::test {

inline std::vector<std::string> Strings(const TStringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

inline TStringList Lines(std::initializer_list<const char*> lines) {
  TStringList list;
  for (const char* line : lines) list.Add(line);
  return list;
}

}  // namespace tarq::test
