/*
 * Builds a cell key from a concept, a period and scenario members, normalised so that the same
 * members in any order give the same text.
 */
#include "runtime/cellkey.h"

#include <algorithm>

#include "platform/codepage.h"

namespace tarq {

std::string MakeCellKey(std::string_view conceptName, std::string_view period,
                        std::vector<std::string> members) {
  std::erase_if(members, [](const std::string& member) { return member.empty(); });
  for (std::string& member : members) std::replace(member.begin(), member.end(), '=', '#');
  std::sort(members.begin(), members.end(), [](const std::string& a, const std::string& b) {
    const int folded = AnsiCompareText(a, b);
    // Folded order first, bytes only for ties: "b" and "B" fold equal, then "B" comes first by its
    // byte.
    return folded != 0 ? folded < 0 : a < b;
  });
  std::string key;
  key.append(conceptName).append("#").append(period);
  for (const std::string& member : members) key.append("#").append(member);
  return key;
}

}  // namespace tarq
