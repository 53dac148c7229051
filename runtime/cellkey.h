// The key that names one cell of a report form in the model settings (its
// disabled state, its formula choices) and in the model a form becomes for
// the runtime: the cell's concept, "#", its period attribute as written, then
// each scenario member of the cell as "#dimension#member", the members in one
// order whatever order the form lists them in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// members are "dimension=member" (or already "dimension#member") texts; empty
// ones are skipped. They are ordered without regard to letter case, Cyrillic
// included, and texts equal but for case by their bytes, so that a key does
// not depend on the order of its entries.
std::string MakeCellKey(std::string_view conceptName, std::string_view period,
                        std::vector<std::string> members);

// The attributes "scenario_1" up to this one carry a cell's scenario members.
inline constexpr int kMaxScenarioAttributes = 20;

}  // namespace tarq
