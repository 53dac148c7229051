// Period expressions and period titles.
#include "core/periodexpr.h"

#include <cstdint>
#include <optional>

#include "platform/codepage.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

// Genitive forms, used after the day number in the 'd' and 'D' titles.
constexpr const char* kGenitiveMonths[12] = {
    "января", "февраля", "марта",    "апреля",  "мая",    "июня",
    "июля",   "августа", "сентября", "октября", "ноября", "декабря"};

constexpr const char* kNominativeMonths[12] = {
    "январь", "февраль", "март",     "апрель",  "май",    "июнь",
    "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

// Indexed by completed quarters (month div 3): 0 is the fourth quarter of the
// year before.
constexpr const char* kQuarterNumerals[5] = {"IV", "I", "II", "III", "IV"};

// Indexed by month - 1: month 5 gives 4 and 6, the first and last month of its quarter.
constexpr int kQuarterFirstMonth[12] = {1, 1, 1, 4, 4, 4, 7, 7, 7, 10, 10, 10};
constexpr int kQuarterLastMonth[12] = {3, 3, 3, 6, 6, 6, 9, 9, 9, 12, 12, 12};
// February has 28 here; LastDayOfMonth adds the leap day.
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Longer digit runs are taken as this count; it keeps year - n and month - 3n
// inside 64 bits, and no real period lies that far back.
constexpr int64_t kMaxCount = 999'999'999'999'999'999;

// Parts are 64-bit so that moves by any count stay exact.
struct PeriodDate {
  int64_t year;
  int64_t month;
  int64_t day;
};

// C++ division truncates toward zero, so one is taken off when there is a remainder and the signs
// differ. Example: -2 / 12 gives 0, corrected to -1.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Carries a month outside 1..12 into the year by floor division, so that any
// count works: the shortcut (month + 131) mod 12 + 1 goes wrong below -131.
void NormalizeMonth(PeriodDate& date) {
  // Example: month -1 gives FloorDiv(-2, 12) = -1, so the year drops by one and the month becomes
  // 11.
  int64_t carry = FloorDiv(date.month - 1, 12);
  date.year += carry;
  date.month -= carry * 12;
}

// Leap years are every fourth year, with no century rule, as report periods
// have always been computed.
int64_t LastDayOfMonth(const PeriodDate& date) {
  int64_t days = kMonthDays[date.month - 1];
  if (date.month == 2 && date.year % 4 == 0) ++days;
  return days;
}

// Zero-padded to `width` digits, the sign in front of the padding.
std::string PaddedNumber(int64_t value, size_t width) {
  std::string text = IntToStr(value);
  const size_t sign = value < 0 ? 1 : 0;
  // Example: -5 at width 4 becomes "-0005".
  if (text.size() - sign < width) text.insert(sign, width - (text.size() - sign), '0');
  return text;
}

std::string YearTitle(int64_t year) { return IntToStr(year) + " г."; }

std::string TitleOf(const PeriodDate& date, char titleFormat) {
  const int64_t y = date.year;
  const int64_t m = date.month;
  const int64_t d = date.day;
  if (titleFormat == 'y') return YearTitle(y);
  if (titleFormat == 'Y') return IntToStr(y) + " год";
  if (titleFormat == 'i' || titleFormat == 'I')
    return PaddedNumber(y, 4) + "-" + PaddedNumber(m, 2) + "-" +
           PaddedNumber(d, 2);

  std::string dotted =
      PaddedNumber(d, 2) + "." + PaddedNumber(m, 2) + "." + PaddedNumber(y, 4);
  // Checked before the tables are indexed: a month outside 1..12 can reach here when the token
  // moved nothing, and it gets the dotted form.
  if (m < 1 || m > 12) return dotted;
  // Completed quarters: December gives 4, and February gives 0, which is titled as the fourth
  // quarter of the year before.
  const int64_t q = m / 3;
  const std::string nominative = kNominativeMonths[m - 1];
  switch (titleFormat) {
    case 'm':
      return nominative + " " + YearTitle(y);
    case 'M':
      // Cumulative from January: March gives "январь-март", while January alone gives just
      // "январь".
      return m == 1 ? "январь " + YearTitle(y)
                    : "январь-" + nominative + " " + YearTitle(y);
    case 'd':
    case 'D':
      return IntToStr(d) + " " + kGenitiveMonths[m - 1] + " " + YearTitle(y);
    case 'k':
      return q == 0 ? "4 кв. " + YearTitle(y - 1)
                    : IntToStr(q) + " кв. " + YearTitle(y);
    case 'K':
      return q == 0 ? "4 квартал " + YearTitle(y - 1)
                    : IntToStr(q) + " квартал " + YearTitle(y);
    case 'v':
    case 'V':
      return std::string(kQuarterNumerals[q]) +
             (titleFormat == 'v' ? " кв. " : " квартал ") +
             YearTitle(q == 0 ? y - 1 : y);
    case 'p':
    case 'P': {
      const bool full = titleFormat == 'P';
      // Titles the part of the year that the month's completed quarters cover; q is 4 only for
      // December, which falls to the whole year.
      switch (q) {
        case 0:
          return YearTitle(y - 1);
        case 1:
          return (full ? "1 квартал " : "1 кв. ") + YearTitle(y);
        case 2:
          return (full ? "1 полугодие " : "1 пг. ") + YearTitle(y);
        case 3:
          return (full ? "9 месяцев " : "9 мес. ") + YearTitle(y);
        default:
          return YearTitle(y);
      }
    }
    default:
      return dotted;
  }
}

// Whole-token aliases: "samee" must not turn into "1samee".
std::string_view ExpandAlias(std::string_view token) {
  struct Alias {
    std::string_view from, to;
  };
  static constexpr Alias kAliases[] = {
      {"yb", "0yb"},         {"pyb", "1yb"},       {"ppyb", "2yb"},
      {"pppyb", "3yb"},      {"ppppyb", "4yb"},    {"pppppyb", "5yb"},
      {"ye", "0ye"},         {"pye", "1ye"},       {"ppye", "2ye"},
      {"pppye", "3ye"},      {"ppppye", "4ye"},    {"pppppye", "5ye"},
      {"kb", "0kb"},         {"ke", "0ke"},        {"pkb", "1kb"},
      {"pke", "1ke"},        {"mb", "0mb"},        {"me", "0me"},
      {"pmb", "1mb"},        {"pme", "1me"},       {"same", "1same"},
      {"psame", "1same"},    {"pysame", "1same"},  {"ppsame", "2same"},
      {"ppysame", "2same"},  {"pppsame", "3same"}, {"pppysame", "3same"},
  };
  // Compared whole, so "samee" and "sameb" are not in the table and reach MoveDate unchanged.
  for (const Alias& alias : kAliases)
    if (alias.from == token) return alias.to;
  return token;
}

void MoveDate(PeriodDate& date, std::string_view token) {
  token = ExpandAlias(token);
  int64_t n = 0;
  size_t digits = 0;
  while (digits < token.size() && token[digits] >= '0' && token[digits] <= '9') {
    const int digit = token[digits] - '0';
    // Saturates at kMaxCount instead of overflowing: once n exceeds (kMaxCount - digit) / 10, one
    // more digit would pass the limit.
    n = n > (kMaxCount - digit) / 10 ? kMaxCount : n * 10 + digit;
    ++digits;
  }
  const std::string_view move = token.substr(digits);

  const bool byYear = move == "y" || move == "same" || move == "yb" ||
                      move == "ye" || move == "sameb" || move == "samee";
  const bool byQuarter = move == "k" || move == "kb" || move == "ke";
  const bool byMonth = move == "m" || move == "mb" || move == "me";
  // An unknown move such as "x" leaves the date untouched and unnormalised.
  if (!byYear && !byQuarter && !byMonth) return;

  if (byYear) {
    date.year -= n;
    // Example: "pyb" expands to "1yb", so 31.12.2024 becomes 01.01.2023.
    if (move == "yb" || move == "sameb") {
      date.month = 1;
      date.day = 1;
    } else if (move == "ye") {
      date.month = 12;
      date.day = 31;
    }
  } else {
    // 3n stays inside 64 bits because n is at most kMaxCount, about 1e18.
    date.month -= byQuarter ? 3 * n : n;
  }
  // A month read from a bad parameter may lie outside 1..12 too; the tables
  // below must not be indexed with it.
  NormalizeMonth(date);

  // Example: "1kb" on 15.02.2024 moves the month to -1, which normalises to 11.2023 and then goes
  // to the quarter's first month: 01.10.2023.
  if (byQuarter) {
    if (move == "kb") {
      date.month = kQuarterFirstMonth[date.month - 1];
      date.day = 1;
    } else {
      date.month = kQuarterLastMonth[date.month - 1];
      date.day = LastDayOfMonth(date);
    }
  } else if (byMonth) {
    date.day = move == "mb" ? 1 : LastDayOfMonth(date);
  } else if (move == "samee") {
    // Only "samee" takes the month's last day: "1samee" on 29.02.2024 gives 28.02.2023.
    date.day = LastDayOfMonth(date);
  }
}

// One macro after its "@": where it ends and what it holds.
struct Macro {
  std::string_view token;
  // Unset when no ";" letter follows.
  std::optional<char> titleFormat;
  std::string_view parameter;
  // Index in the text just past the macro, where copying resumes.
  size_t end = 0;
};

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

Macro ReadMacro(std::string_view text, size_t start) {
  Macro macro;
  size_t pos = start;
  while (pos < text.size() && IsAsciiDigit(text[pos])) ++pos;
  while (pos < text.size() && IsAsciiLetter(text[pos])) ++pos;
  macro.token = text.substr(start, pos - start);

  if (pos + 1 < text.size() && text[pos] == ';') {
    // The letter is one character, not one byte; every listed form is ASCII.
    ++pos;
    const char32_t letter = Utf8Next(text, pos);
    // A non-ASCII letter becomes '\0', which TitleOf turns into the dotted form.
    macro.titleFormat = letter < 0x80 ? static_cast<char>(letter) : '\0';
  }
  if (pos < text.size() && text[pos] == '[') {
    const size_t close = text.find(']', pos + 1);
    // Without a "]", the "[" stays in the text and the default parameter name is used.
    if (close != std::string_view::npos) {
      macro.parameter = text.substr(pos + 1, close - pos - 1);
      pos = close + 1;
    }
  }
  macro.end = pos;
  return macro;
}

// The three "."-separated parts of a period value, or nothing when it has
// fewer than two ".".
std::optional<PeriodDate> ParsePeriodValue(const std::string& value) {
  // Example: "31.12.2024" gives day 31, month 12, year 2024; "*" has no "." and gives nothing.
  const size_t first = value.find('.');
  if (first == std::string::npos) return std::nullopt;
  const size_t second = value.find('.', first + 1);
  if (second == std::string::npos) return std::nullopt;
  const size_t third = value.find('.', second + 1);
  PeriodDate date;
  // A part that is not a number takes the default: day 31, month 12, year 2009.
  date.day = StrToIntDef(value.substr(0, first), 31);
  date.month = StrToIntDef(value.substr(first + 1, second - first - 1), 12);
  // The year ends at a third ".", so anything after it is ignored.
  date.year = StrToIntDef(
      value.substr(second + 1, third == std::string::npos ? std::string::npos
                                                          : third - second - 1),
      2009);
  return date;
}

std::string ParameterValue(const TStringList* dates, std::string_view parameter) {
  if (dates == nullptr) return "*";
  const std::string name = parameter.empty() ? "period" : std::string(parameter);
  // An absent name gives "*"; IndexOfName tells it apart from a name that is present.
  if (dates->IndexOfName(name) < 0) return "*";
  return dates->Values(name);
}

}  // namespace

std::string ResolvePeriodMacros(std::string_view text, const TStringList* dates,
                                char titleFormat) {
  std::string result;
  size_t pos = 0;
  for (size_t at = text.find('@'); at != std::string_view::npos;
       at = text.find('@', pos)) {
    result.append(text.substr(pos, at - pos));
    const Macro macro = ReadMacro(text, at + 1);
    // Scanning resumes after the macro, so text inside it is not searched for another "@".
    pos = macro.end;

    const std::string value = ParameterValue(dates, macro.parameter);
    std::optional<PeriodDate> date;
    // An empty token, as in "@" alone or "@;d", skips parsing, so the value goes in as it stands.
    if (!macro.token.empty()) date = ParsePeriodValue(value);
    if (!date) {
      result += value;
      continue;
    }
    // "date" and "period" name the value itself and move nothing.
    if (macro.token != "date" && macro.token != "period") MoveDate(*date, macro.token);
    result += TitleOf(*date, macro.titleFormat.value_or(titleFormat));
  }
  // Copies what follows the last macro, or the whole text when there is none.
  result.append(text.substr(pos));
  return result;
}

std::string FormatPeriodTitle(std::string_view dateText, char titleFormat) {
  auto part = [&](size_t start, size_t length) {
    // A start past the end gives empty text, which StrToIntDef turns into the default; substr
    // clips a short final part.
    return std::string(start < dateText.size() ? dateText.substr(start, length)
                                               : std::string_view());
  };
  PeriodDate date;
  // Example: "2024" gives year 2024, with month 12 and day 31 by default.
  date.year = StrToIntDef(part(0, 4), 2009);
  date.month = StrToIntDef(part(4, 2), 12);
  date.day = StrToIntDef(part(6, 2), 31);
  return TitleOf(date, titleFormat);
}

}  // namespace tarq
