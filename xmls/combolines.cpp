/*
 * Splits combo-box lines at their first "=" into stored value and shown text, and finds lines by
 * either, comparing through AnsiSameText.
 */
#include "xmls/combolines.h"

#include "platform/codepage.h"

namespace tarq {

std::string ComboShownText(std::string_view line) {
  const size_t equals = line.find('=');
  return std::string(equals == std::string_view::npos ? line : line.substr(equals + 1));
}

std::string ComboLineValue(std::string_view line) {
  const size_t equals = line.find('=');
  // A line that starts with "=" keeps its whole text as its value, so the empty choice "=" yields
  // "=" rather than an empty value.
  if (equals == std::string_view::npos || equals == 0) return std::string(line);
  return std::string(line.substr(0, equals));
}

int IndexOfLineName(const std::vector<std::string>& lines, std::string_view name) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t equals = lines[i].find('=');
    if (equals != std::string::npos &&
        AnsiSameText(std::string_view(lines[i]).substr(0, equals), name)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int ComboFindValue(const std::vector<std::string>& lines, std::string_view value) {
  // Names win over shown texts: for {"1=Yes", "Yes=No"} and "Yes" the result is 1, not 0.
  const int byName = IndexOfLineName(lines, value);
  if (byName >= 0) return byName;
  for (size_t i = 0; i < lines.size(); ++i)
    if (AnsiSameText(ComboShownText(lines[i]), value)) return static_cast<int>(i);
  return -1;
}

}  // namespace tarq
