// Display formats of number texts: the report grid keeps numbers as texts
// with "." as the decimal point and shows them through three-section masks
// ("positive;negative;zero"). Nothing here reads the process locale.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

// The display format for a decimals text: "0" to "6", "8", "9" and "20" have
// formats of their own, any other text gets the two-decimal format.
std::string DecimalsFormat(std::string_view decimals);
std::string DecimalsFormatOf(int decimals);

// Text shown through a format of up to three ";"-separated sections
// (positive; negative; zero). Never rounds: callers round first.
std::string FormatNumberText(std::string_view format, std::string_view text);

// Value laid out by one section: zeros of the mask pad the integer part on
// the left and the fraction on the right, a "," groups the digits, and
// parentheses of the mask enclose the result.
std::string FormatNumberByMask(std::string_view mask, std::string_view value);

// Separator inserted between groups of three characters from the right.
std::string GroupDigits(std::string_view text, std::string_view separator);

// A number text normalised ("," read as the decimal point, "-" or "(" marking
// a negative, other characters dropped) and rounded half up to `decimals`
// places; a negative `decimals` counts as 2.
std::string RoundNumberText(std::string_view text, int decimals);

// The number text divided by ten to the power `places`, by moving its decimal
// point. `places` of 0 or below leaves the text as it is.
std::string ShiftDecimalPoint(std::string_view text, int places);

}  // namespace tarq
