// Dates shown to users: pattern formatting with Russian names, the lenient
// dd.mm.yyyy reading that user texts go through, and the document-style
// titles of report cells. Nothing here reads the process locale.
#pragma once

#include <string>
#include <string_view>

#include "platform/datetime.h"

namespace tarq {

// `value` laid out by a date pattern, letters in either case:
//   d dd (day), ddd dddd (short and long weekday name), ddddd (dd.mm.yyyy),
//   m mm (month), mmm mmmm (short and long month name), yy yyyy (year),
//   h hh (hour), n nn (minute; "m" right after an hour letter also means
//   minutes), s ss (second), z zzz (millisecond), t tt (H:MM and H:MM:SS),
//   c (dd.mm.yyyy plus H:MM:SS unless midnight), "/" the date separator ".",
//   ":" the time separator, text in single or double quotes as it stands.
// Any other character is copied.
std::string FormatDateTime(std::string_view pattern, TDateTime value);

// Reads "D.M.Y" with one or two digits for day and month and a year of one to
// four digits, optionally followed by a blank and "H:MM" or "H:MM:SS". Years
// of one or two digits fall within 50 years of the current year.
bool TryStrToDateTime(std::string_view text, TDateTime& value);

// A date text as a report cell shows it. `format` (compared without regard to
// case) is "dd mmmmmm yyyy" ("05" мая 2024 г.), "mmm-mmm yyyy" (Январь-май
// 2024 г.), "period" (the day form, or the period that ends on that day:
// 1-й квартал, 1-е полугодие, 9 месяцев, the year), or any pattern of
// FormatDateTime. An empty or unreadable date text gives "-".
std::string FormatDateText(std::string_view format, std::string_view dateText);

}  // namespace tarq
