// Display formats of number texts.
#include "core/numberformat.h"

#include <charconv>
#include <vector>

namespace tarq {

namespace {

// A full three-section format with `zeros` decimal places.
std::string DecimalsMask(int zeros) {
  const std::string fraction = "." + std::string(zeros, '0');
  const std::string mask = "#,##0" + fraction;
  return mask + ";(" + mask + ");0" + fraction;
}

// Byte offsets at which the UTF-8 characters of `text` begin.
std::vector<size_t> CharStarts(std::string_view text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  return starts;
}

// Drops the first character (a whole UTF-8 sequence) of `text`.
std::string DropFirstChar(std::string_view text) {
  std::vector<size_t> starts = CharStarts(text);
  return std::string(starts.size() > 1 ? text.substr(starts[1]) : std::string_view());
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct NumberParts {
  std::string integer;   // digits before the decimal point
  std::string fraction;  // digits after it
};

// The digits of a number text typed or stored in any of the usual forms: the
// last "," is the decimal point, every character that is neither a digit nor
// "." is dropped, and only the first "." separates the parts.
NumberParts CleanNumberParts(std::string_view text) {
  std::string s(text);
  size_t comma = s.rfind(',');
  if (comma != std::string::npos) s[comma] = '.';
  NumberParts parts;
  bool in_fraction = false;
  for (char c : s) {
    if (c == '.')
      in_fraction = true;
    else if (IsDigit(c))
      (in_fraction ? parts.fraction : parts.integer) += c;
  }
  return parts;
}

// Splits at the first "." (no ".": all of it is the integer part).
void SplitAtPoint(std::string_view text, std::string_view& integer, std::string_view& fraction) {
  size_t point = text.find('.');
  integer = text.substr(0, point);
  fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
}

// Adds one unit of the last digit of `digits`; returns whether it carried out
// of the first digit.
bool IncrementDigits(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

// A text that a number format can show: an optional "-", then digits with at
// most one ".". The empty text counts (it is shown as zero).
bool IsNumberText(std::string_view text) {
  if (text.empty()) return true;
  std::string_view body = text.front() == '-' ? text.substr(1) : text;
  if (body.empty()) return false;
  bool point = false;
  for (char c : body) {
    if (c == '.') {
      if (point) return false;
      point = true;
    } else if (!IsDigit(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string DecimalsFormat(std::string_view decimals) {
  // The sections for whole numbers pad no integer digit and one fraction
  // digit ("~" pads nothing): 1234 shows as 1 234.0, zero as 0.
  if (decimals == "0") return "#,##~.~0;(#,##~.~0);0";
  if (decimals.size() == 1 && decimals[0] >= '1' && decimals[0] <= '8' && decimals[0] != '7')
    return DecimalsMask(decimals[0] - '0');
  if (decimals == "9") return DecimalsMask(10);  // ten places, as reports have always shown
  if (decimals == "20") return DecimalsMask(20);
  return DecimalsMask(2);
}

std::string DecimalsFormatOf(int decimals) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, decimals);
  return DecimalsFormat(std::string_view(buffer, result.ptr - buffer));
}

std::string GroupDigits(std::string_view text, std::string_view separator) {
  std::vector<size_t> starts = CharStarts(text);
  std::string result(text);
  // Positions counted in characters from 1; inserting from the right keeps
  // the byte offsets on the left valid.
  for (long position = static_cast<long>(starts.size()) - 2; position > 1; position -= 3)
    result.insert(starts[position - 1], separator);
  return result;
}

std::string FormatNumberByMask(std::string_view mask, std::string_view value) {
  std::string_view value_int, value_frac, mask_int, mask_frac;
  SplitAtPoint(value, value_int, value_frac);
  SplitAtPoint(mask, mask_int, mask_frac);

  // A sign stays in front of the padding and out of the digit groups.
  std::string sign;
  if (!value_int.empty() && value_int.front() == '-') {
    sign = "-";
    value_int.remove_prefix(1);
  }
  std::string integer(value_int), fraction(value_frac);

  for (size_t p = 1; p <= mask_frac.size(); ++p)
    if (mask_frac[p - 1] == '0' && fraction.size() < p) fraction += '0';
  for (size_t q = 1; q <= mask_int.size(); ++q)
    if (mask_int[mask_int.size() - q] == '0' && integer.size() < q) integer.insert(0, "0");
  if (mask_int.find(',') != std::string_view::npos) integer = GroupDigits(integer, " ");

  std::string result = sign + integer;
  if (!fraction.empty()) result += "." + fraction;
  if (!mask.empty() && mask.front() == '(') result.insert(0, "(");
  if (!mask.empty() && mask.back() == ')') result += ")";
  return result;
}

std::string FormatNumberText(std::string_view format, std::string_view text) {
  if (format.empty()) return std::string(text);
  // A text that is no number (a note typed into a number cell) is shown as
  // it is, not padded into something that looks like one.
  if (!IsNumberText(text)) return std::string(text);

  std::vector<std::string_view> sections;
  for (size_t start = 0;;) {
    size_t end = format.find(';', start);
    sections.push_back(format.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  bool negative = !text.empty() && text.front() == '-';
  if (sections.size() >= 2 && negative) return FormatNumberByMask(sections[1], text.substr(1));
  if (sections.size() >= 3 && text.find_first_not_of("0.") == std::string_view::npos)
    return FormatNumberByMask(sections[2], text);
  return FormatNumberByMask(sections[0], text);
}

std::string RoundNumberText(std::string_view text, int decimals) {
  if (text == "0" || text.empty()) return std::string(text);
  if (decimals < 0) decimals = 2;
  const size_t places = static_cast<size_t>(decimals);

  bool negative = text.find('-') != std::string_view::npos || text.front() == '(';
  NumberParts parts = CleanNumberParts(negative ? DropFirstChar(text) : std::string(text));
  std::string& integer = parts.integer;
  std::string& fraction = parts.fraction;

  if (fraction.size() < places) fraction.append(places - fraction.size(), '0');
  if (fraction.size() > places) {
    bool round_up = fraction[places] >= '5';
    fraction.resize(places);
    if (round_up) {
      std::string digits = integer + fraction;
      if (IncrementDigits(digits)) digits.insert(0, "1");
      integer = digits.substr(0, digits.size() - places);
      fraction = digits.substr(digits.size() - places);
    }
  }
  size_t zeros = 0;
  while (zeros + 1 < integer.size() && integer[zeros] == '0') ++zeros;
  integer.erase(0, zeros);

  std::string result = places > 0 ? integer + "." + fraction : integer;
  if (negative && result != "0") result.insert(0, "-");
  return result;
}

std::string ShiftDecimalPoint(std::string_view text, int places) {
  if (places <= 0 || text == "0") return std::string(text);
  const size_t count = static_cast<size_t>(places);

  bool negative = text.find('-') != std::string_view::npos;
  NumberParts parts = CleanNumberParts(negative ? DropFirstChar(text) : std::string(text));

  std::string integer, fraction;
  if (parts.integer.size() > count) {
    integer = parts.integer.substr(0, parts.integer.size() - count);
    fraction = parts.integer.substr(parts.integer.size() - count);
  } else {
    integer = "0";
    fraction = std::string(count - parts.integer.size(), '0') + parts.integer;
  }
  fraction += parts.fraction;

  std::string result = integer + "." + fraction;
  if (negative) result.insert(0, "-");
  return result;
}

}  // namespace tarq
