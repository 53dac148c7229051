/*
 * Converts between TDateTime day counts, calendar fields and fixed date texts. Dates go through
 * std::chrono::sys_days counted from kEpoch, and times through milliseconds of the day. Split is
 * the one step every decoder uses, so DecodeDate, DecodeTime and the formatters share the same
 * range check and rounding. FormatDate and ParseDate serve both the user and the ISO layouts, each
 * described by a DateLayout. Now reads the local wall clock and builds its value through the same
 * encoders.
 */
#include "platform/datetime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/exceptions.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

// A fraction of a day times this gives milliseconds since midnight.
constexpr int64_t kMsPerDay = 86400000;
constexpr std::chrono::sys_days kEpoch =
    std::chrono::sys_days{std::chrono::year{1899} / std::chrono::December / 30};
// 01.01.0001 and 31.12.9999.
constexpr int64_t kMinDay = -693593;
// Split accepts one day beyond each bound, so values just outside the range still split without
// raising.
constexpr int64_t kMaxDay = 2958465;

// The calendar day and the millisecond of that day. The integral part names the
// day on either side of the epoch; the fraction, whatever the sign, is the time
// since its midnight.
void Split(TDateTime dateTime, int64_t& day, int64_t& ms) {
  if (!std::isfinite(dateTime) || dateTime < kMinDay - 1 || dateTime > kMaxDay + 1)
    throw EConvertError("Invalid argument to date decode");
  double whole = std::trunc(dateTime);
  day = static_cast<int64_t>(whole);
  // fabs makes the fraction of a negative value count forward: -2.5 gives day -2 and 43200000 ms,
  // noon of 28.12.1899.
  ms = std::llround(std::fabs(dateTime - whole) * kMsPerDay);
  // Rounding to the nearest millisecond can reach a whole day: 0.9999999999 gives 86400000, which
  // becomes midnight of the next day.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    ++day;
  }
}

void AppendPadded(std::string& out, int value, int width) {
  std::string digits = IntToStr(value);
  // Zeros go on the left up to width; longer digits stay as they are, so 2024 at width 2 stays
  // 2024.
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

// Reads minDigits..maxDigits decimal digits at pos.
bool ReadNumber(const std::string& s, size_t& pos, int minDigits, int maxDigits, int& value) {
  int n = 0;
  value = 0;
  // Reading stops at maxDigits, so "123" with a maximum of 2 reads 12 and leaves the 3 to fail the
  // separator or end check.
  while (pos < s.size() && n < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
    value = value * 10 + (s[pos] - '0');
    ++pos;
    ++n;
  }
  return n >= minDigits;
}

// A date text of three numbers: "D.M.YYYY" for users, "yyyy-mm-dd" in files.
struct DateLayout {
  char separator;
  bool yearFirst;
  // Digits of each field in text order: fewest when reading, and the width
  // written.
  int minDigits[3];
  int maxDigits[3];
};

constexpr DateLayout kUserDate = {'.', false, {1, 1, 4}, {2, 2, 4}};
constexpr DateLayout kIsoDate = {'-', true, {4, 2, 2}, {4, 2, 2}};

std::string FormatDate(TDateTime dateTime, const DateLayout& layout) {
  int y, m, d;
  DecodeDate(dateTime, y, m, d);
  // Fields are in text order; the month is always the middle one.
  const int fields[3] = {layout.yearFirst ? y : d, m, layout.yearFirst ? d : y};
  std::string out;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) out += layout.separator;
    // maxDigits doubles as the written width, so 5 March 2024 in the user layout becomes
    // 05.03.2024.
    AppendPadded(out, fields[i], layout.maxDigits[i]);
  }
  return out;
}

bool ParseDate(const std::string& text, const DateLayout& layout, TDateTime& result) {
  std::string s = Trim(text);
  size_t pos = 0;
  int fields[3];
  for (int i = 0; i < 3; ++i) {
    // A missing separator or text ending early rejects the whole text.
    if (i > 0 && (pos >= s.size() || s[pos++] != layout.separator)) return false;
    if (!ReadNumber(s, pos, layout.minDigits[i], layout.maxDigits[i], fields[i])) return false;
  }
  // Trailing text rejects it, as in "1.2.2024x".
  if (pos != s.size()) return false;
  int y = layout.yearFirst ? fields[0] : fields[2];
  int d = layout.yearFirst ? fields[2] : fields[0];
  // The day is checked against its month only here, so "31.2.2024" reads three numbers and then
  // fails.
  return TryEncodeDate(y, fields[1], d, result);
}

[[noreturn]] void InvalidDate(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid date");
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int DaysInMonth(TDateTime dateTime) {
  int y, m, d;
  DecodeDate(dateTime, y, m, d);
  return DaysInMonth(y, m);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  // The month is checked before DaysInMonth is called, so its 0 for a bad month is never reached
  // here.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  std::chrono::sys_days date{std::chrono::year{year} / static_cast<unsigned>(month) /
                             static_cast<unsigned>(day)};
  // The difference is days since 30.12.1899: 1.1.1900 gives 2.
  result = static_cast<TDateTime>((date - kEpoch).count());
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

void DecodeDate(TDateTime dateTime, int& year, int& month, int& day) {
  int64_t dayIndex, ms;
  Split(dateTime, dayIndex, ms);
  // year_month_day converts negative day counts too, for dates before the epoch.
  std::chrono::year_month_day ymd{kEpoch + std::chrono::days{dayIndex}};
  year = static_cast<int>(ymd.year());
  month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  day = static_cast<int>(static_cast<unsigned>(ymd.day()));
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    return false;
  // For example, 12:30:00.000 gives 45000000 ms, which is 0.5208333 of a day.
  int64_t ms = ((int64_t{hour} * 60 + minute) * 60 + second) * 1000 + millisecond;
  result = static_cast<TDateTime>(ms) / kMsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  TDateTime result;
  if (!TryEncodeTime(hour, minute, second, millisecond, result))
    throw EConvertError("Invalid argument to time encode");
  return result;
}

void DecodeTime(TDateTime dateTime, int& hour, int& minute, int& second, int& millisecond) {
  int64_t day, ms;
  Split(dateTime, day, ms);
  millisecond = static_cast<int>(ms % 1000);
  second = static_cast<int>(ms / 1000 % 60);
  minute = static_cast<int>(ms / 60000 % 60);
  // No modulo is needed: after Split, ms is below a whole day, so the hour is at most 23.
  hour = static_cast<int>(ms / 3600000);
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  double day = std::trunc(date);
  // Only the fraction of time is kept; its sign is dropped.
  double fraction = std::fabs(time - std::trunc(time));
  // Before the epoch the fraction is subtracted, so it still counts forward from midnight: day -1
  // with time 0.25 gives -1.25.
  return day < 0 ? day - fraction : day + fraction;
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  // A leap second shows as :59 rather than failing.
  return ComposeDateTime(EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                         EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec < 60 ? tm.tm_sec : 59,
                                    static_cast<int>(ts.tv_nsec / 1000000)));
}

std::string DateToStr(TDateTime dateTime) { return FormatDate(dateTime, kUserDate); }

std::string TimeToStr(TDateTime dateTime) {
  int h, m, s, ms;
  DecodeTime(dateTime, h, m, s, ms);
  // The hour has no padding: "9:05:00".
  std::string out = IntToStr(h);
  out += ':';
  AppendPadded(out, m, 2);
  out += ':';
  AppendPadded(out, s, 2);
  return out;
}

std::string DateTimeToStr(TDateTime dateTime) {
  int h, m, s, ms;
  DecodeTime(dateTime, h, m, s, ms);
  // Milliseconds are ignored, so 00:00:00.400 also shows the date alone.
  if (h == 0 && m == 0 && s == 0) return DateToStr(dateTime);
  return DateToStr(dateTime) + " " + TimeToStr(dateTime);
}

bool TryStrToDate(const std::string& text, TDateTime& result) { return ParseDate(text, kUserDate, result); }

TDateTime StrToDate(const std::string& text) {
  TDateTime result;
  if (!TryStrToDate(text, result)) InvalidDate(text);
  return result;
}

std::string DateToISO(TDateTime dateTime) { return FormatDate(dateTime, kIsoDate); }

bool TryISOToDate(const std::string& text, TDateTime& result) { return ParseDate(text, kIsoDate, result); }

TDateTime ISOToDate(const std::string& text) {
  TDateTime result;
  if (!TryISOToDate(text, result)) InvalidDate(text);
  return result;
}

}  // namespace tarq
