// The stored lines of a bound combo box: "value=shown text", or a plain text
// that is both; "=" is the empty choice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// The first "name=value" line whose name is name (without regard to case);
// lines without "=" have no name. -1 when none.
int IndexOfLineName(const std::vector<std::string>& lines, std::string_view name);

// The text after the first "=", or the whole line without one.
std::string ComboShownText(std::string_view line);
// The text before the first "=", or the whole line when that is empty.
std::string ComboLineValue(std::string_view line);
// The first line whose name (the text before its "=") is value, else the
// first line shown as value, both without regard to case; -1 when none.
int ComboFindValue(const std::vector<std::string>& lines, std::string_view value);

}  // namespace tarq
