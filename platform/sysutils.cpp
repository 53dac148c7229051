/*
 * Implements the shared text, number and path helpers with byte loops and
 * std::from_chars/to_chars, so no result depends on the process locale. Integer texts go through
 * one parser that yields a 64-bit value and a hex flag; the int and int64 entry points then check
 * their own range, and the raising and defaulting forms wrap the Try functions. FloatToStr
 * rearranges the shortest scientific text into plain or exponent form, and TryStrToFloat rewrites
 * its input into the plain form from_chars accepts. The path helpers share one scan for the last
 * "/" or "\".
 */
#include "platform/sysutils.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <sys/stat.h>

#include "platform/exceptions.h"

namespace tarq {

namespace {

// The unsigned cast keeps UTF-8 lead and continuation bytes, all 0x80 or above, from counting as
// blanks.
inline bool IsBlank(char c) { return static_cast<uint8_t>(c) <= 0x20; }
inline bool IsDelimiter(char c) { return c == '/' || c == '\\'; }

// Leading blanks, sign, then decimal digits or "$"/"0x" hex. Decimal must fit
// int64; hex may use all 64 bits and wraps, as a bit pattern does.
bool ParseInteger(std::string_view s, int64_t& value, bool& hex) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or prefix with nothing after it, as in "-", "$" or "0x", is no number.
  if (i == s.size()) return false;
  uint64_t magnitude = 0;
  // from_chars into an unsigned takes no sign, so "--5" and "- 5" fail; more than 64 bits reports
  // out of range; the whole rest must be digits, so trailing blanks fail.
  auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), magnitude, hex ? 16 : 10);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  if (hex) {
    // "-$1" becomes 0 - 1 as unsigned, the bit pattern of -1.
    value = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
    return true;
  }
  if (negative) {
    // The negative bound is 2^63, so "-9223372036854775808" gives the int64 minimum while the same
    // digits without a sign fail.
    if (magnitude > uint64_t{1} << 63) return false;
    value = static_cast<int64_t>(0 - magnitude);
  } else {
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    value = static_cast<int64_t>(magnitude);
  }
  return true;
}

template <typename T, bool (*Try)(const std::string&, T&)>
T IntegerOrRaise(const std::string& s) {
  T value;
  if (!Try(s, value)) throw EConvertError("'" + s + "' is not a valid integer value");
  return value;
}

template <typename T, bool (*Try)(const std::string&, T&)>
T IntegerOr(const std::string& s, T defaultValue) {
  T value;
  return Try(s, value) ? value : defaultValue;
}

// Index just past the last "/" or "\", 0 when there is none; for "a/b\c.txt" it is 4.
size_t NameStart(std::string_view path) {
  size_t i = path.size();
  while (i > 0 && !IsDelimiter(path[i - 1])) --i;
  return i;
}

// Position of the extension's dot, or npos.
size_t ExtStart(std::string_view path) {
  size_t start = NameStart(path);
  size_t dot = path.rfind('.');
  // A dot before the name belongs to a folder: "dir.d/file" has no extension.
  return dot == std::string_view::npos || dot < start ? std::string_view::npos : dot;
}

}  // namespace

std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

bool TryStrToInt64(const std::string& s, int64_t& value) {
  bool hex;
  return ParseInteger(s, value, hex);
}

bool TryStrToInt(const std::string& s, int& value) {
  int64_t v;
  bool hex;
  if (!ParseInteger(s, v, hex)) return false;
  if (hex) {
    // Hex texts spell the 32 bits, so "$FFFFFFFF" is -1 and "-$10" is -16.
    if (v < -int64_t{0xFFFFFFFF} || v > int64_t{0xFFFFFFFF}) return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
  }
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(v);
  return true;
}

int StrToInt(const std::string& s) { return IntegerOrRaise<int, TryStrToInt>(s); }

int StrToIntDef(const std::string& s, int defaultValue) { return IntegerOr<int, TryStrToInt>(s, defaultValue); }

int64_t StrToInt64(const std::string& s) { return IntegerOrRaise<int64_t, TryStrToInt64>(s); }

int64_t StrToInt64Def(const std::string& s, int64_t defaultValue) {
  return IntegerOr<int64_t, TryStrToInt64>(s, defaultValue);
}

std::string IntToStr(int64_t value) {
  char buffer[24];
  // 24 bytes hold the longest int64 text, the 20 characters of the minimum, so the conversion
  // always fits.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return std::string(buffer, end);
}

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // Shortest round-trip digits in scientific form, e.g. "-1.2345e+03", then laid
  // out again in the general format.
  char buffer[40];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  (void)ec;
  std::string_view sci(buffer, static_cast<size_t>(end - buffer));
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exponent = 0;
  std::string_view expText = sci.substr(e + 1);
  if (expText.front() == '+') expText.remove_prefix(1);
  // from_chars into an int reads the "-" of a negative exponent itself; only "+" has to be
  // removed.
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
  // For 1234.5 the text is "1.2345e+03": digits "12345", exponent 3, n 5, so the last branch cuts
  // after four digits, giving "1234.5".
  int n = static_cast<int>(digits.size());
  // 1E20 arrives as "1e+20" with exponent 20 and becomes "1E20"; 1.5E-7 arrives as "1.5e-07" and
  // becomes "1.5E-7".
  if (exponent < -4 || exponent >= 15) {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'E';
    out += IntToStr(exponent);
  } else if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else if (exponent + 1 >= n) {
    out += digits;
    out.append(static_cast<size_t>(exponent + 1 - n), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(exponent + 1));
    out += '.';
    out.append(digits, static_cast<size_t>(exponent + 1));
  }
  return out;
}

bool TryStrToFloat(const std::string& s, double& value) {
  std::string text = Trim(s);
  // from_chars also reads "inf", "nan" and hex forms, which are no numbers here.
  std::string plain;
  plain.reserve(text.size());
  size_t i = 0;
  // A leading "+" is dropped because from_chars rejects it; "-" is kept.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    if (text[0] == '-') plain += '-';
    i = 1;
  }
  bool sawDigit = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      sawDigit = true;
      plain += c;
    } else if (c == '.' || c == ',') {
      // A comma becomes the decimal point, so "1,5" reads as 1.5.
      plain += '.';
    } else if (c == 'e' || c == 'E' || c == '+' || c == '-') {
      plain += c;
    } else {
      return false;
    }
  }
  if (!sawDigit) return false;
  double v;
  // A value past the double range such as "1e400" fails as out of range; text left unread, as in
  // "1e" or "1..2", fails the end check.
  auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  if (ec != std::errc() || end != plain.data() + plain.size()) return false;
  value = v;
  return true;
}

double StrToFloat(const std::string& s) {
  double v;
  if (!TryStrToFloat(s, v)) throw EConvertError("'" + s + "' is not a valid floating point value");
  return v;
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t product = int64_t{a} * b;
  // Division truncates toward zero; MulDiv(-5, 1, 2) gets -2 with remainder -1, and the step below
  // makes it -3.
  int64_t quotient = product / c;
  int64_t remainder = product % c;
  // Round half away from zero: |remainder| >= |c| / 2 moves one step outward.
  if (2 * std::llabs(remainder) >= std::llabs(int64_t{c}))
    quotient += (product < 0) == (c < 0) ? 1 : -1;
  if (quotient < std::numeric_limits<int>::min() || quotient > std::numeric_limits<int>::max())
    return -1;
  return static_cast<int>(quotient);
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Bytes compare as unsigned with only A-Z folded, so bytes above 0x7F sort after ASCII, and a
// prefix sorts first: "ab" before "abc".
int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<uint8_t>(a[i]), cb = static_cast<uint8_t>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string ExtractFileName(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string ExtractFilePath(std::string_view path) { return std::string(path.substr(0, NameStart(path))); }

std::string ExtractFileExt(std::string_view path) {
  size_t dot = ExtStart(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view extension) {
  size_t dot = ExtStart(path);
  std::string out(path.substr(0, dot == std::string_view::npos ? path.size() : dot));
  out += extension;
  return out;
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string out(path);
  // Empty gives "/"; a trailing "\" already counts, so nothing is added after it.
  if (out.empty() || !IsDelimiter(out.back())) out += PathDelim;
  return out;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  std::string out(path);
  if (!out.empty() && IsDelimiter(out.back())) out.pop_back();
  return out;
}

bool IsRegularFile(const std::string& path) {
  // stat follows symbolic links, so a link to a regular file counts.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string StringReplaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  // The search resumes after the inserted text, so a to that contains from cannot loop: replacing
  // "a" with "aa" in "aa" gives "aaaa".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::vector<std::string> SplitText(const std::string& text, char separator) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    // For the last item at is npos and substr clamps the length to the end; "a,,b," gives "a", "",
    // "b", "".
    items.push_back(text.substr(start, at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return items;
}

}  // namespace tarq
