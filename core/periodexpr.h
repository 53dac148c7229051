// Period expressions of report forms ("@pyb;d[start]" and the like), resolved
// against a grid's named period parameters, and the Russian period titles
// ("1 кв. 2024 г.", "9 месяцев 2024 г.", "31 декабря 2024 г.") they render to.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

class TStringList;

// Replaces every "@" macro of `text`:
//   "@" [digits][Latin letters] [";" letter] ["[" parameter name "]"]
// The digits and letters form the token ("pyb", "2same", "kb", "date"); the
// letter picks the title form of this macro, else `titleFormat` is used. The
// value is the parameter named in brackets ("period" when none) from the
// name=value list `dates` (names compared without case), or "*" when `dates`
// is null or has no such name. An empty token, or a value that is not a
// dd.mm.yyyy-like text, is inserted as it stands. A ";" with no character
// after it, or a "[" with no "]" after it, is not part of the macro and stays
// in the result as text. Never raises.
std::string ResolvePeriodMacros(std::string_view text, const TStringList* dates,
                                char titleFormat);

// `dateText` is yyyymmdd; a part that is not a number counts as year 2009,
// month 12, day 31. `titleFormat` is one of m M d D y Y k K v V p P i I; any
// other letter gives dd.mm.yyyy. Quarters count completed quarters
// (month div 3), so January and February are titled as the year before.
// A month outside 1..12 has no name or quarter: it also gives dd.mm.yyyy,
// except for the year and ISO forms.
std::string FormatPeriodTitle(std::string_view dateText, char titleFormat);

}  // namespace tarq
