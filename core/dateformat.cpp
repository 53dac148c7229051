// Dates shown to users.
#include "core/dateformat.h"

#include <charconv>
#include <cmath>

#include "core/monthnames.h"
#include "platform/codepage.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

// Short month names indexed by month minus one, used by the three-letter month field "mmm".
constexpr std::string_view kShortMonths[12] = {"янв", "фев", "мар", "апр", "май", "июн",
                                               "июл", "авг", "сен", "окт", "ноя", "дек"};
// Sunday first.
constexpr std::string_view kShortDays[7] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
// Indexed like kShortDays, Sunday at 0, as DayOfWeekIndex returns.
constexpr std::string_view kLongDays[7] = {"воскресенье", "понедельник", "вторник", "среда",
                                           "четверг",     "пятница",     "суббота"};

// Years written with one or two digits fall within this many years of today.
constexpr int kTwoDigitYearWindow = 50;

// Left-pads with zeros to width digits; a wider number is written whole, so width 2 turns 7 into
// "07" and leaves 123 as "123".
void AppendNumber(std::string& out, int value, int width) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  for (int n = static_cast<int>(result.ptr - buffer); n < width; ++n) out += '0';
  out.append(buffer, result.ptr);
}

std::string Padded(int value, int width) {
  std::string out;
  AppendNumber(out, value, width);
  return out;
}

// Only ASCII capitals fold, so pattern letters match in either case while other bytes pass
// unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Capitalised month name, as month patterns show it ("Январь").
std::string LongMonthName(int month) {
  std::string_view name = MonthNameNominative(month);
  if (name.empty()) return std::string();
  size_t pos = 0;
  std::string out;
  Utf8Append(out, FoldUpperChar(Utf8Next(name, pos)));
  out.append(name.substr(pos));
  return out;
}

// 0 for Sunday; 30.12.1899 was a Saturday.
int DayOfWeekIndex(TDateTime value) {
  long long days = static_cast<long long>(std::floor(value));
  // Flooring keeps times before day 0 on the right day. Adding 7 makes a negative remainder
  // positive, and the 6 puts Saturday (day 0) at index 6. For example, day 1 gives (1+13)%7 = 0,
  // Sunday.
  return static_cast<int>(((days % 7) + 7 + 6) % 7);
}

// A run of digits at pos, between minDigits and maxDigits long.
bool ReadDigits(std::string_view text, size_t& pos, size_t minDigits, size_t maxDigits,
                int& value) {
  size_t start = pos;
  value = 0;
  while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9')
    value = value * 10 + (text[pos++] - '0');
  // Fails on too few digits, and also when a digit still follows after maxDigits, so "123" with a
  // limit of 2 is refused rather than split; pos stays moved on failure.
  return pos - start >= minDigits && (pos == text.size() || text[pos] < '0' || text[pos] > '9');
}

bool Expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// Puts the year into the hundred years starting 50 years before the current year. With a base of
// 1975, 75 becomes 1975 and 74 becomes 2074.
int ExpandShortYear(int year) {
  int day, month, thisYear;
  DecodeDate(Date(), thisYear, month, day);
  int base = thisYear - kTwoDigitYearWindow;
  year += base / 100 * 100;
  if (year < base) year += 100;
  return year;
}

}  // namespace

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  int year, month, day, hour, minute, second, msec;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);

  std::string out;
  char lastLetter = 0;
  for (size_t i = 0; i < pattern.size();) {
    char c = pattern[i];
    if (c == '"' || c == '\'') {
      // An unclosed quote copies the rest of the pattern as text.
      size_t end = pattern.find(c, i + 1);
      if (end == std::string_view::npos) end = pattern.size();
      out.append(pattern.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    char letter = LowerAscii(c);
    // A run of one letter in either case is one field, and its length picks the form.
    size_t count = 1;
    while (i + count < pattern.size() && LowerAscii(pattern[i + count]) == letter) ++count;
    if (letter >= 'a' && letter <= 'z') {
      // lastLetter changes only on letters, so the ":" in "hh:mm" keeps the link and the "m"
      // becomes minutes; an "m" after any other letter stays a month.
      if (letter == 'm' && lastLetter == 'h') letter = 'n';
      lastLetter = letter;
    }
    switch (letter) {
      case 'y':
        // Year modulo 100 is zero-padded, so 2005 gives "05"; three or more letters give four
        // digits.
        if (count <= 2)
          AppendNumber(out, year % 100, 2);
        else
          AppendNumber(out, year, 4);
        break;
      case 'm':
        if (count <= 2)
          AppendNumber(out, month, static_cast<int>(count));
        else if (count == 3)
          out.append(kShortMonths[month - 1]);
        else
          out.append(LongMonthName(month));
        break;
      case 'd':
        if (count <= 2)
          AppendNumber(out, day, static_cast<int>(count));
        else if (count == 3)
          out.append(kShortDays[DayOfWeekIndex(value)]);
        else if (count == 4)
          out.append(kLongDays[DayOfWeekIndex(value)]);
        else
          out.append(DateToStr(value));
        break;
      case 'h':
        AppendNumber(out, hour, count == 1 ? 1 : 2);
        break;
      case 'n':
        AppendNumber(out, minute, count == 1 ? 1 : 2);
        break;
      case 's':
        AppendNumber(out, second, count == 1 ? 1 : 2);
        break;
      case 'z':
        AppendNumber(out, msec, count == 1 ? 1 : 3);
        break;
      case 't':
        if (count == 1) {
          AppendNumber(out, hour, 1);
          out += ':';
          AppendNumber(out, minute, 2);
        } else {
          out.append(TimeToStr(value));
        }
        break;
      case 'c':
        out.append(DateTimeToStr(value));
        // Each "c" is its own field, so "cc" writes the full text twice.
        count = 1;
        break;
      case '/':
        out.append(count, '.');
        break;
      default:
        // Anything that is not a field letter, such as ":" or a space, is copied as a whole run.
        out.append(pattern.substr(i, count));
        break;
    }
    i += count;
  }
  return out;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value) {
  std::string s = Trim(text);
  std::string_view view(s);
  size_t pos = 0;
  int day, month, year;
  if (!ReadDigits(view, pos, 1, 2, day) || !Expect(view, pos, '.') ||
      !ReadDigits(view, pos, 1, 2, month) || !Expect(view, pos, '.'))
    return false;
  size_t yearStart = pos;
  if (!ReadDigits(view, pos, 1, 4, year)) return false;
  // The digit count decides, not the value: "05" is expanded but "0005" stays year 5.
  if (pos - yearStart <= 2) year = ExpandShortYear(year);
  TDateTime date;
  if (!TryEncodeDate(year, month, day, date)) return false;

  TDateTime time = 0;
  if (pos < view.size()) {
    // Only blanks may follow the date, several of them before the time, and nothing may follow the
    // minutes or seconds.
    if (view[pos] != ' ') return false;
    while (pos < view.size() && view[pos] == ' ') ++pos;
    int hour, minute, second = 0;
    if (!ReadDigits(view, pos, 1, 2, hour) || !Expect(view, pos, ':') ||
        !ReadDigits(view, pos, 1, 2, minute))
      return false;
    if (pos < view.size() && (!Expect(view, pos, ':') || !ReadDigits(view, pos, 1, 2, second)))
      return false;
    if (pos != view.size() || !TryEncodeTime(hour, minute, second, 0, time)) return false;
  }
  // value is written only here, so every failing path leaves it untouched.
  value = ComposeDateTime(date, time);
  return true;
}

std::string FormatDateText(std::string_view format, std::string_view dateText) {
  TDateTime date;
  if (dateText.empty() || !TryStrToDateTime(dateText, date)) return "-";
  int year, month, day;
  DecodeDate(date, year, month, day);
  const std::string yearTitle = Padded(year, 4) + " г.";

  bool period = SameText(format, "period");
  // A quarter or half-year end names the period ending there, e.g. 30.06 gives the half-year title
  // and 31.12 just the year. Any other day falls through to the day form.
  if (period) {
    if (month == 3 && day == 31) return "1-й квартал " + yearTitle;
    if (month == 6 && day == 30) return "1-е полугодие " + yearTitle;
    if (month == 9 && day == 30) return "9 месяцев " + yearTitle;
    if (month == 12 && day == 31) return yearTitle;
  }
  if (period || SameText(format, "dd mmmmmm yyyy"))
    return std::string("\"").append(Padded(day, 2)) + "\" " +
           std::string(MonthNameGenitive(month)) + " " + yearTitle;
  // This form always starts from January, spanning the months up to the date's month.
  if (SameText(format, "mmm-mmm yyyy"))
    return "Январь-" + std::string(MonthNameNominative(month)) + " " + yearTitle;
  // Any other format is a FormatDateTime pattern, so "dd.mm.yyyy" returns the date zero-padded.
  return FormatDateTime(format, date);
}

}  // namespace tarq
