// Checks of cell input by item type.
#include "repgrid/inputcheck.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/words.h"
#include "grid/xbrleditorhost.h"
#include "platform/datetime.h"
#include "repgrid/patterncache.h"

namespace tarq {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips a run of digits from at; answers how many there were.
size_t SkipDigits(std::string_view text, size_t& at) {
  // at is left on the first non-digit, so callers continue from there.
  const size_t from = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  return at - from;
}

}  // namespace

std::string NormalizeNumberInput(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    // '(' is replaced with no check that it is balanced, so "((5" becomes "--5"; commas and other
    // characters stay.
    if (c == ' ' || c == ')' || c == '\'') continue;
    result += c == '(' ? '-' : c;
  }
  return result;
}

bool IsIntegerText(std::string_view text) {
  // from_chars takes no "+", so one leading "+" is dropped here; "++5" is then refused, while "-5"
  // goes to from_chars as it is.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return false;
  // An amount in roubles runs past 32 bits in an ordinary report.
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be read and fit int64_t: "12a" and a value beyond 64 bits both fail.
  return error == std::errc() && end == text.data() + text.size();
}

bool IsFloatText(std::string_view text) {
  // The shape first: from_chars would also take "inf", "nan" and hex forms.
  size_t at = 0;
  // Digits may be before or after the point: ".5" and "5." pass, "e5" has none and fails, and "1e"
  // fails for want of exponent digits.
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  size_t digits = SkipDigits(text, at);
  if (at < text.size() && text[at] == '.') {
    ++at;
    digits += SkipDigits(text, at);
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    if (SkipDigits(text, at) == 0) return false;
  }
  if (at != text.size()) return false;
  std::string_view number = text;
  // The text cannot be empty here because digits were found; the "+" goes because from_chars does
  // not take it. A value such as "1e999" fails through the error or the finite check.
  if (number.front() == '+') number.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  return error == std::errc() && end == number.data() + number.size() && std::isfinite(value);
}

bool IsDateText(std::string_view text) {
  TDateTime date = 0;
  return TryStrToDate(std::string(text), date);
}

bool IsPeriodText(std::string_view text) {
  // Without "-" the text is one date. With it, the first two "-"-separated words must both be
  // dates.
  if (text.find('-') == std::string_view::npos) return IsDateText(text);
  return IsDateText(GetWord(text, 1, "-")) && IsDateText(GetWord(text, 2, "-"));
}

bool CheckItemText(int itemType, std::string_view text, const std::string& pattern) {
  // Every type passes an empty text, so the pattern is never tried on one.
  if (text.empty()) return true;
  switch (itemType) {
    case itText:
    case itGeneratedId:
      // Only a pattern mismatch fails these types; MatchPattern can raise as the header says.
      return pattern.empty() || MatchPattern(pattern, text);
    case itInteger:
      return IsIntegerText(text);
    case itDecimal:
      return IsFloatText(text);
    case itDate:
      return IsDateText(text);
    case itPeriod:
      return IsPeriodText(text);
    default:
      return true;
  }
}

bool IsFactText(int itemType, std::string_view text) {
  if (text.empty()) return true;
  TDateTime date = 0;
  switch (itemType) {
    case itInteger:
    case itDecimal:
      // Numbers are checked with no pattern; periods, unlike in CheckItemText, are not checked for
      // a fact.
      return CheckItemText(itemType, text, "");
    case itDate:
      return IsDateText(text) || TryISOToDate(std::string(text), date);
    default:
      return true;
  }
}

std::string ExpectedItemText(int itemType) {
  switch (itemType) {
    case itInteger:
      return "Ожидается целое число";
    case itDecimal:
      return "Ожидается число";
    case itDate:
      return "Ожидается дата ДД.ММ.ГГГГ";
    case itPeriod:
      return "Ожидается период ДД.ММ.ГГГГ-ДД.ММ.ГГГГ";
    default:
      return {};
  }
}

// "12,5" with 2 places gives "12.50", and "7" with 3 gives "7.000". Only the first comma turns
// into a point, so "1,2,3" is no number and comes back unchanged.
std::string PadDecimals(std::string_view value, int decimals) {
  std::string result(value);
  if (decimals <= 0 || result.empty()) return result;
  size_t point = result.find(',');
  if (point != std::string::npos) result[point] = '.';
  // A text that is no number (letters kept and marked, a dash for no value)
  // reads as it was typed.
  if (!IsFloatText(result)) return std::string(value);
  point = result.find('.');
  if (point == std::string::npos) {
    point = result.size();
    result += '.';
  }
  // Digits after the point: in "12.5" the point is at 2 and the length is 4, so there is 1.
  const size_t fraction = result.size() - point - 1;
  if (fraction < static_cast<size_t>(decimals)) result.append(static_cast<size_t>(decimals) - fraction, '0');
  return result;
}

}  // namespace tarq
