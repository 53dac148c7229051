// What the report grid's own dictionaries share with their callers: the
// built-in yes/no list, the suffix of the open-axis member dictionaries and
// the parts of a list item line ("key=text=text...").
#pragma once

#include <string>

namespace tarq {

// Keys "0" and "1", texts "Нет" and "Да".
inline constexpr char kYesNoDict[] = "YesNo";
// The identifier of an open axis's member dictionary is the axis name and
// this suffix.
inline constexpr char kTaxisDictSuffix[] = ".taxis";

// The n-th "="-separated part of line (1 is the key); empty when the line
// has fewer parts, the whole line for n below 1.
std::string ListItemPart(const std::string& line, int n);

}  // namespace tarq
