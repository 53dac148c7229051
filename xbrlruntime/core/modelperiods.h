// The periods of a model's cells: a cell's `period` expression ("@yb-@date",
// "{refPeriodEnd}", a date or a variable name) resolved against the model
// variables the client sends with the model (refPeriodEnd, the period's
// "@" variables, parameters).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/period.h"

namespace tarq {

class TStringList;

// The value of the expression as the client's period tree holds it: one
// date, or two joined by "-", as dd.mm.yyyy. Empty when a name it uses is
// unknown or the result is not a date or a pair of dates.
std::optional<std::string> ResolvePeriodExpression(std::string_view expression,
                                                   const TStringList& variables);

// The period of a resolved value: an instant for one date, start and end
// for two. Empty when the value is neither.
std::optional<TPeriod> PeriodOfValue(std::string_view value);

}  // namespace tarq
