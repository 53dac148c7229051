/*
 * Tests the date text helpers with tables and direct checks. FormatDateText takes a format name
 * and a date written as day.month.year, with an optional time, and returns the text to show.
 * TryStrToDateTime parses such dates and times, and the month name functions map month numbers to
 * Russian words. Each table row goes through FormatDateText, and its format and date are put in
 * the failure message so a failing row can be found. Empty or unreadable dates are expected to
 * show as a dash rather than raise.
 */
#include "core/dateformat.h"

#include <string>

#include <gtest/gtest.h>

#include "core/monthnames.h"

namespace tarq {
namespace {

// One table row: the format name, the date as typed, and the exact text expected back.
struct DateCase {
  std::string format;
  std::string date;
  std::string shown;
};

TEST(FormatDateTextTest, ShowsDatesByFormatName) {
  const DateCase cases[] = {
      {"dd mmmmmm yyyy", "15.05.2024", "\"15\" мая 2024 г."},
      {"dd mmmmmm yyyy", "5.1.2024", "\"05\" января 2024 г."},
      {"DD MMMMMM YYYY", "31.12.0999", "\"31\" декабря 0999 г."},
      {"mmm-mmm yyyy", "30.09.2024", "Январь-сентябрь 2024 г."},
      {"Mmm-Mmm yyyy", "31.01.2024", "Январь-январь 2024 г."},
      // quarter ends are named as the period they close
      {"period", "31.03.2024", "1-й квартал 2024 г."},
      {"period", "30.06.2024", "1-е полугодие 2024 г."},
      {"period", "30.09.2024", "9 месяцев 2024 г."},
      {"period", "31.12.2024", "2024 г."},
      {"PERIOD", "15.05.2024", "\"15\" мая 2024 г."},
      {"period", "31.06.2024", "-"},
      {"period", "30.03.2024", "\"30\" марта 2024 г."},
      // any other format is a date pattern
      {"DD.MM.YYYY", "5.3.2024", "05.03.2024"},
      {"d/m/yy", "05.03.2024", "5.3.24"},
      {"dd mmm yyyy", "15.05.2024", "15 май 2024"},
      {"d mmmm yyyy", "15.11.2024", "15 Ноябрь 2024"},
      {"dddd, dd.mm", "15.05.2024", "среда, 15.05"},
      {"ddd", "19.05.2024", "Вс"},
      {"\"на\" dd.mm.yyyy 'г.'", "15.05.2024", "на 15.05.2024 г."},
      {"dd.mm.yyyy hh:mm", "15.05.2024 9:07", "15.05.2024 09:07"},
      {"h:nn:ss", "15.05.2024 9:07:05", "9:07:05"},
      {"c", "15.05.2024 9:07:05", "15.05.2024 9:07:05"},
      {"c", "15.05.2024", "15.05.2024"},
      // empty and unreadable dates
      {"dd.mm.yyyy", "", "-"},
      {"period", "", "-"},
      {"dd.mm.yyyy", "2024-05-15", "-"},
      {"dd.mm.yyyy", "15.05.2024x", "-"},
      {"dd.mm.yyyy", "29.02.2023", "-"},
      {"dd.mm.yyyy", "15.05.2024 25:00", "-"},
      {"dd.mm.yyyy", "абв", "-"},
  };
  // Every row is checked even after one fails, because EXPECT_EQ does not stop the loop.
  for (const auto& c : cases)
    EXPECT_EQ(FormatDateText(c.format, c.date), c.shown)
        << "format " << c.format << ", date \"" << c.date << "\"";
}

TEST(TryStrToDateTimeTest, ReadsShortFormsAndTimes) {
  TDateTime value;
  // Spaces around the date and one-digit day and month are accepted.
  ASSERT_TRUE(TryStrToDateTime(" 1.2.2024 ", value));
  EXPECT_EQ(value, EncodeDate(2024, 2, 1));
  ASSERT_TRUE(TryStrToDateTime("01.02.2024 12:30", value));
  EXPECT_DOUBLE_EQ(value, EncodeDate(2024, 2, 1) + EncodeTime(12, 30, 0, 0));

  // Two-digit years land within 50 years of today.
  int year, month, day;
  DecodeDate(Date(), year, month, day);
  // The year is taken from today so the test does not age: in 2024 the text "01.01.24" must decode
  // to 2024, not 1924 or 2124.
  int yy = year % 100;
  ASSERT_TRUE(TryStrToDateTime("01.01." + std::to_string(yy), value));
  DecodeDate(value, year, month, day);
  EXPECT_EQ(year % 100, yy);
  int thisYear;
  DecodeDate(Date(), thisYear, month, day);
  EXPECT_EQ(year, thisYear);

  // Each is refused: no year, a five-digit year, a three-digit day, month 13, an hour with no
  // minutes, minute 60, and a letter between date and time.
  for (const char* bad : {"", "1.2", "1.2.20245", "001.02.2024", "1.13.2024", "1.2.2024 12",
                          "1.2.2024 12:60", "1.2.2024T12:00"})
    EXPECT_FALSE(TryStrToDateTime(bad, value)) << bad;
}

TEST(MonthNamesTest, CoverTheYear) {
  EXPECT_EQ(MonthNameGenitive(1), "января");
  EXPECT_EQ(MonthNameGenitive(12), "декабря");
  EXPECT_EQ(MonthNameNominative(5), "май");
  // Month numbers outside 1 to 12 give an empty name rather than raising.
  EXPECT_EQ(MonthNameNominative(0), "");
  EXPECT_EQ(MonthNameGenitive(13), "");
}

}  // namespace
}  // namespace tarq
