// Russian month names as dates are written in documents and titles.
#pragma once

#include <string_view>

namespace tarq {

// month 1..12; "" for any other number.
// Genitive, as after a day: "15 мая".
std::string_view MonthNameGenitive(int month);
// Nominative, as in a period title: "май".
std::string_view MonthNameNominative(int month);

}  // namespace tarq
