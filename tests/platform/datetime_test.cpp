/*
 * Tests the date and time routines, which hold a moment as a double. Its whole part counts days
 * from 1899-12-30 and its fraction is the time of day. The tests check encoding and decoding
 * against fixed serials and rejection of invalid fields with EConvertError. They also cover leap
 * rules, a day-by-day walk across 1900, and negative serials. Formatting and strict parsing are
 * checked in both the day.month.year and ISO forms, and Now is checked against the system clock.
 */
#include "platform/datetime.h"

#include <cmath>
#include <ctime>

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace tarq {
namespace {

// One expected pair; serial is the whole day count, with 1899-12-30 as 0.
struct DateCase {
  int year, month, day;
  double serial;
};

// Serial numbers counted independently of the code under test.
const DateCase kDates[] = {
    {1899, 12, 30, 0},     {1899, 12, 29, -1},   {1899, 12, 31, 1},      {1900, 1, 1, 2},
    {1900, 2, 28, 60},     {1900, 3, 1, 61},     {1896, 2, 29, -1400},   {1904, 2, 29, 1521},
    {1800, 1, 1, -36522},  {1600, 2, 29, -109512}, {2000, 2, 29, 36585}, {2000, 3, 1, 36586},
    {2024, 2, 29, 45351},  {2100, 3, 1, 73110},  {1, 1, 1, -693593},    {9999, 12, 31, 2958465},
};

TEST(DateTimeTest, EncodeAndDecodeAgreeWithKnownSerials) {
  for (const DateCase& c : kDates) {
    // Exact equality on doubles holds because whole day counts are exact in a double.
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.serial) << c.year << "-" << c.month << "-" << c.day;
    int y, m, d;
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
  }
}

TEST(DateTimeTest, InvalidDatesAndTimesRaise) {
  // 1900 and 2100 are not leap years; years 0 and 10000 fall outside the 1..9999 range the table
  // spans.
  const int kBadDates[][3] = {{1900, 2, 29}, {2023, 2, 29}, {2100, 2, 29}, {2000, 13, 1}, {2000, 0, 1},
                              {2000, 4, 31}, {2000, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
  for (const auto& b : kBadDates) {
    try {
      EncodeDate(b[0], b[1], b[2]);
      ADD_FAILURE() << b[0] << "-" << b[1] << "-" << b[2] << " accepted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Invalid argument to date encode");
    }
  }
  // Each field one past its top, and a negative hour.
  const int kBadTimes[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
  for (const auto& b : kBadTimes) {
    try {
      EncodeTime(b[0], b[1], b[2], b[3]);
      ADD_FAILURE() << b[0] << ":" << b[1] << ":" << b[2] << "." << b[3] << " accepted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Invalid argument to time encode");
    }
  }
}

TEST(DateTimeTest, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_TRUE(IsLeapYear(1600));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_EQ(DaysInMonth(2023, 4), 30);
  EXPECT_EQ(DaysInMonth(2023, 12), 31);
  // This overload takes a serial and uses its year and month.
  EXPECT_EQ(DaysInMonth(EncodeDate(2024, 2, 10)), 29);
}

// Walks day by day over eight years around the epoch (1900 is no leap year,
// 1896 and 1904 are): each day follows the one before, and its text reads back.
TEST(DateTimeTest, DayByDayRoundTripAcrossTheEpoch) {
  // The expected date is advanced by hand, apart from the code under test.
  int y = 1896, m = 1, d = 1;
  for (double serial = EncodeDate(1896, 1, 1); serial <= EncodeDate(1904, 12, 31); serial += 1) {
    int yy, mm, dd;
    DecodeDate(serial, yy, mm, dd);
    ASSERT_EQ(yy, y);
    ASSERT_EQ(mm, m);
    ASSERT_EQ(dd, d);
    ASSERT_EQ(StrToDate(DateToStr(serial)), serial);
    ASSERT_EQ(ISOToDate(DateToISO(serial)), serial);
    if (++d > DaysInMonth(y, m)) {
      d = 1;
      if (++m > 12) m = 1, ++y;
    }
  }
  // After 1904-12-31 the hand counter has rolled to 1905, so the loop reached every day.
  EXPECT_EQ(y, 1905);
}

TEST(DateTimeTest, TimeBeforeTheEpochCountsForwardFromMidnight) {
  // Day -1 plus 6:00 gives -1.25: the integer part picks the day and the fraction's size is the
  // time after its midnight.
  TDateTime t = ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0));
  EXPECT_EQ(t, -1.25);
  int y, m, d, h, mi, s, ms;
  DecodeDate(-1.25, y, m, d);
  DecodeTime(-1.25, h, mi, s, ms);
  EXPECT_EQ(d, 29);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(DateTimeToStr(-1.25), "29.12.1899 6:00:00");
  // -2.75 is day -2, 28.12.1899, and 0.75 of a day is 18:00.
  EXPECT_EQ(DateTimeToStr(-2.75), "28.12.1899 18:00:00");
  EXPECT_EQ(DateTimeToStr(0.75), "30.12.1899 18:00:00");
  EXPECT_EQ(ComposeDateTime(EncodeDate(2024, 2, 29), EncodeTime(12, 0, 0, 0)), 45351.5);
}

TEST(DateTimeTest, DateTimeToStrForms) {
  TDateTime day = EncodeDate(2024, 2, 1);
  struct Case {
    TDateTime value;
    const char* text;
  };
  const Case cases[] = {
      {day, "01.02.2024"},
      {day + EncodeTime(9, 5, 7, 0), "01.02.2024 9:05:07"},
      {day + EncodeTime(23, 59, 59, 999), "01.02.2024 23:59:59"},
      // Milliseconds alone do not show, so the time is dropped as at midnight.
      {day + EncodeTime(0, 0, 0, 400), "01.02.2024"},
      {day + EncodeTime(0, 0, 1, 0), "01.02.2024 0:00:01"},
      // Within half a millisecond of midnight is midnight of the next day.
      {day + 1 - 0.0004 / 86400, "02.02.2024"},
      {EncodeDate(5, 1, 9), "09.01.0005"},
  };
  for (const Case& c : cases) EXPECT_EQ(DateTimeToStr(c.value), c.text);
  // DateToStr drops any time. TimeToStr of a whole day gives the hour with no leading zero.
  EXPECT_EQ(DateToStr(day + 0.99), "01.02.2024");
  EXPECT_EQ(TimeToStr(day), "0:00:00");
}

TEST(DateTimeTest, TextsToDates) {
  EXPECT_EQ(StrToDate("1.2.2024"), EncodeDate(2024, 2, 1));
  EXPECT_EQ(StrToDate(" 29.02.2000 "), EncodeDate(2000, 2, 29));
  // Rejected forms: a two-digit year, wrong separators, trailing text, a three-digit day and an
  // empty field.
  for (const char* bad : {"29.02.2023", "1.2.24", "1/2/2024", "", "abc", "1.2.2024x", "001.2.2024", "1..2024"}) {
    TDateTime t;
    EXPECT_FALSE(TryStrToDate(bad, t)) << bad;
    EXPECT_THROW(StrToDate(bad), EConvertError) << bad;
  }
  try {
    StrToDate("32.01.2024");
    ADD_FAILURE() << "32.01.2024 accepted";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'32.01.2024' is not a valid date");
  }

  // DateToISO drops the time; -1.25 lands on 1899-12-29, as DateTimeToStr does.
  EXPECT_EQ(DateToISO(EncodeDate(2024, 3, 7) + 0.5), "2024-03-07");
  EXPECT_EQ(DateToISO(-1.25), "1899-12-29");
  EXPECT_EQ(ISOToDate("1899-12-29"), -1);
  // ISO needs a four-digit year, two-digit month and day, dashes, and no time part.
  for (const char* bad : {"2024-2-01", "2024-02-30", "24-02-01", "2024-02-01T00:00", "2024/02/01"}) {
    TDateTime t;
    EXPECT_FALSE(TryISOToDate(bad, t)) << bad;
  }
  EXPECT_THROW(ISOToDate("2023-02-29"), EConvertError);
}

// The bounds come from the clock Now reads: time() may lag it by a tick.
time_t RealtimeSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

TEST(DateTimeTest, NowIsLocalTime) {
  time_t before = RealtimeSeconds();
  TDateTime now = Now();
  TDateTime today = Date();
  time_t after = RealtimeSeconds();
  struct tm tm;
  localtime_r(&before, &tm);
  // Built from whole seconds of the earlier reading, so Now must not be below it.
  TDateTime expected = EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
                       EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
  EXPECT_GE(now, expected);
  // Allows for the seconds that passed between the two readings, plus one.
  EXPECT_LE(now, expected + double(after - before + 1) / 86400);
  EXPECT_EQ(today, std::floor(today));
  // Date is a whole day no later than Now; the tiny margin covers rounding.
  EXPECT_LE(today, now + 1e-9);
  // Date is still Now's day unless midnight passed between the readings.
  EXPECT_GT(today + 1, now - double(after - before + 1) / 86400);
}

}  // namespace
}  // namespace tarq
