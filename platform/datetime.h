// TDateTime: days since 30.12.1899 as a double, the time of day as its fraction,
// local time. Before the epoch the integral part is negative and the fraction
// still counts forward from midnight: -1.25 is 29.12.1899 06:00.
// All texts are fixed formats, independent of the process locale.
#pragma once

#include <cstdint>
#include <string>

namespace tarq {

using TDateTime = double;

bool IsLeapYear(int year);
// month 1..12.
int DaysInMonth(int year, int month);
int DaysInMonth(TDateTime dateTime);

// Years 1..9999. Raises EConvertError "Invalid argument to date encode".
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
void DecodeDate(TDateTime dateTime, int& year, int& month, int& day);
// Raises EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);
void DecodeTime(TDateTime dateTime, int& hour, int& minute, int& second, int& millisecond);
// Date plus time of day, right on both sides of the epoch.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// Today at 00:00 and now, local time.
TDateTime Date();
TDateTime Now();

// "DD.MM.YYYY H:MM:SS", or the date alone when the time is 00:00:00.
std::string DateTimeToStr(TDateTime dateTime);
// "DD.MM.YYYY".
std::string DateToStr(TDateTime dateTime);
// "H:MM:SS".
std::string TimeToStr(TDateTime dateTime);
// D.M.YYYY with one or two digits for day and month; raises EConvertError.
TDateTime StrToDate(const std::string& text);
bool TryStrToDate(const std::string& text, TDateTime& result);

// "yyyy-mm-dd".
std::string DateToISO(TDateTime dateTime);
// Raises EConvertError.
TDateTime ISOToDate(const std::string& text);
bool TryISOToDate(const std::string& text, TDateTime& result);

}  // namespace tarq
