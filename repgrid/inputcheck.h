// The checks a text typed, pasted or read into a report cell goes through,
// by the cell's item type, and the normal forms of number texts. Plain
// functions over texts: the cell (repgrid/cellinput.cpp) decides when they
// run and what follows from them.
//
// A failing check never refuses a text: the cell stores it and is marked
// invalid. An empty text always passes.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

// What is typed into a number cell, as it is stored: blanks go, "(" becomes
// "-", and ")" and "'" go (so "(1 234)" is "-1234").
std::string NormalizeNumberInput(std::string_view text);

// A whole number that fits 64 bits: an optional sign and decimal digits.
bool IsIntegerText(std::string_view text);
// A number with "." as the decimal point and an optional exponent, whatever
// the locale; a "," is no decimal point here.
bool IsFloatText(std::string_view text);
// A date as users write it, "DD.MM.YYYY".
bool IsDateText(std::string_view text);
// A date, or two dates joined by "-" (what follows a second "-" is not
// looked at).
bool IsPeriodText(std::string_view text);

// Whether text passes the check of itemType: text and generated open-axis
// identifiers against pattern (when there is one), whole numbers, decimals,
// dates and periods by their forms; other types are not checked. Raises
// Exception when the pattern cannot be used (see repgrid/patterncache.h).
bool CheckItemText(int itemType, std::string_view text, const std::string& pattern);

// Whether a cell of itemType can write text as its fact: whole numbers and
// decimals as CheckItemText checks them, a date also in the ISO form
// ("YYYY-MM-DD") that facts and imports use; an empty text, and texts of
// other types, always.
bool IsFactText(int itemType, std::string_view text);

// What a text must look like to pass the check of itemType by the type
// alone, as a user is told it ("Ожидается число"); empty for the types that
// are not checked so.
std::string ExpectedItemText(int itemType);

// A decimal value as it is read from a cell with decimals places: the first
// "," as the point, a point added when there is none, zeros added up to
// decimals fraction digits (more digits are left alone). Empty stays empty;
// decimals of 0 or below, or a text that is no number, leave the value as it
// is.
std::string PadDecimals(std::string_view value, int decimals);

}  // namespace tarq
