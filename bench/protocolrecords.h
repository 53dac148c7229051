// The progress records of a validation run, as the protocol benchmarks feed
// them to the protocol: roles of assertions; each assertion fires once with
// its formula and three variables (one object, one array of three facts, one
// fallback), then reports its result; each role ends with its totals.
#pragma once

#include <string>
#include <vector>

namespace tarq::bench {

inline std::string ProgressRecord(int kind, int number, int count, const std::string& id,
                                  const std::string& text, const std::string& data) {
  return std::to_string(kind) + '\b' + std::to_string(number) + '\b' + std::to_string(count) + '\b' + id +
         '\b' + text + '\b' + data;
}

// roles * (2 + 6 * assertions) records, roles * assertions firings.
inline std::vector<std::string> ProtocolRecords(int roles, int assertions) {
  std::vector<std::string> records;
  const int checks = roles * assertions;
  int check = 0;
  for (int role = 0; role < roles; ++role) {
    records.push_back(ProgressRecord(9, 0, 0, "Раздел отчета " + std::to_string(role), "", ""));
    for (int a = 0; a < assertions; ++a) {
      const std::string id = "DEM_" + std::to_string(role) + "_" + std::to_string(a);
      records.push_back(ProgressRecord(3, 0, 0, "", "$total eq $fixed+$inv + $cash", ""));
      records.push_back(ProgressRecord(2, 0, 0, "DEM#" + id, "Итого активы равно сумме строк 010-040", ""));
      records.push_back(ProgressRecord(5, 0, 0, "", "total",
                                       R"({"value":"1600","contextId":"C)" + std::to_string(a) +
                                           R"(","concept":"dem:TotalAssets","period":"2024-12-31","info":"Единица RUB, точность 0"})"));
      records.push_back(ProgressRecord(5, 0, 0, "", "fixed",
                                       R"([{"value":"1000","concept":"dem:FixedAssets"},{"value":"200"},{"value":"300"}])"));
      records.push_back(ProgressRecord(5, 0, 0, "", "cash", R"({"value":"0","info":"0"})"));
      records.push_back(ProgressRecord(1, ++check, checks, id, "ERROR", ""));
    }
    records.push_back(ProgressRecord(10, assertions / 2, assertions / 2, "", "", ""));
  }
  return records;
}

}  // namespace tarq::bench
