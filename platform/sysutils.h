// The small text, number and path helpers the whole system shares: trimming,
// integer and floating-point conversion that never depends on the process
// locale ("." is the decimal point), replacing and splitting, ASCII case
// folding, and file-name parts for paths written with either separator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

constexpr char PathDelim = '/';

// Strip bytes <= 0x20 (never multibyte characters).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Decimal with optional sign, or hex after "$" or "0x" (the 32 bits of a hex
// value are taken as they stand, so "$FFFFFFFF" is -1). Leading blanks are
// skipped. StrToInt raises EConvertError "'x' is not a valid integer value".
int StrToInt(const std::string& s);
int StrToIntDef(const std::string& s, int defaultValue);
bool TryStrToInt(const std::string& s, int& value);
int64_t StrToInt64(const std::string& s);
int64_t StrToInt64Def(const std::string& s, int64_t defaultValue);
bool TryStrToInt64(const std::string& s, int64_t& value);
std::string IntToStr(int64_t value);

// Shortest text that reads back to the same double, "." as decimal point;
// plain digits for magnitudes from 1E-4 up to below 1E15, exponent form
// ("1E20", "1.5E-7") outside; "NAN", "INF", "-INF".
std::string FloatToStr(double value);
// Accepts "." or "," as decimal point, an optional exponent, surrounding
// blanks. Raises EConvertError "'x' is not a valid floating point value".
double StrToFloat(const std::string& s);
bool TryStrToFloat(const std::string& s, double& value);

// a * b / c with a 64-bit product, rounded half away from zero; -1 when c is 0
// or the result does not fit 32 bits.
int MulDiv(int a, int b, int c);

// Every occurrence of from (not empty) replaced by to, left to right.
std::string StringReplaceAll(std::string text, std::string_view from, std::string_view to);

// The items of text between the separators, blanks and empty items kept:
// "" gives one empty item.
std::vector<std::string> SplitText(const std::string& text, char separator);

// ASCII only; other bytes pass unchanged.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

// Paths split at both "/" and "\".
std::string ExtractFileName(std::string_view path);
// Keeps the trailing delimiter.
std::string ExtractFilePath(std::string_view path);
// With the dot; "" when the name has none.
std::string ExtractFileExt(std::string_view path);
std::string ChangeFileExt(std::string_view path, std::string_view extension);
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
// True when the path names a regular file (links followed), not a folder,
// a device or nothing.
bool IsRegularFile(const std::string& path);

}  // namespace tarq
