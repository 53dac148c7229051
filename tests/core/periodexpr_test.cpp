/*
 * Tests ResolvePeriodMacros, which replaces each @ macro in a text with a date. The date comes
 * from a named parameter in a TStringList of name=value lines ("period" by default), is moved by
 * years, quarters or months, and is printed with a title letter. It also tests FormatPeriodTitle,
 * which prints a yyyymmdd text with one of those letters. Each PeriodCase row holds the input, the
 * default letter and the expected text, and the suites group the rows by the form they cover.
 */
#include "core/periodexpr.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/stringlist.h"

namespace tarq {
namespace {

// A text (an expression or a yyyymmdd date), the title letter, the result.
struct PeriodCase {
  const char* text;
  // The title letter used when the macro names none; '\0' is tried too.
  char titleFormat;
  const char* expected;
};

// gtest uses this to name a failing parameter; a zero letter prints as '0' so the output stays
// readable.
void PrintTo(const PeriodCase& c, std::ostream* os) {
  *os << '"' << c.text << "\" with '" << (c.titleFormat ? c.titleFormat : '0') << "'";
}

class PeriodMacroTest : public ::testing::TestWithParam<PeriodCase> {
 protected:
  // Besides ordinary dates, the list holds a leap day, an early-1900s year and values that are not
  // full dates (letters, a bare year, nothing, month 14), each for rows that test those edge
  // cases.
  PeriodMacroTest() {
    dates_.Add("period=30.09.2024");
    dates_.Add("start=15.02.2024");
    dates_.Add("leap=29.02.2024");
    dates_.Add("jan=20.01.2024");
    dates_.Add("dec=15.12.2024");
    dates_.Add("old=15.02.1903");
    dates_.Add("bad=aa.bb.cc");
    dates_.Add("plain=2024");
    dates_.Add("empty=");
    dates_.Add("month14=15.14.2024");
  }
  TStringList dates_;
};

TEST_P(PeriodMacroTest, Resolves) {
  const PeriodCase& c = GetParam();
  // Rows in the unnumbered suites follow the same moves. For example, "@3y" takes 30.09.2024 back
  // three years to 2021-09-30, and "@yb;" keeps the lone ';' as text.
  EXPECT_EQ(ResolvePeriodMacros(c.text, &dates_, c.titleFormat), c.expected);
}

// The parameter "period" is 30.09.2024 unless a row names another one.
INSTANTIATE_TEST_SUITE_P(Years, PeriodMacroTest, ::testing::Values(
    PeriodCase{"@yb", 'p', "2023 г."},
    PeriodCase{"@ye;P", 'p', "2024 г."},
    PeriodCase{"@pye;d", 'p', "31 декабря 2023 г."},
    PeriodCase{"@y", 'i', "2024-09-30"},
    PeriodCase{"@3y", 'i', "2021-09-30"},
    PeriodCase{"@2yb", 'i', "2022-01-01"},
    PeriodCase{"@pyb", 'i', "2023-01-01"},
    PeriodCase{"@ppyb", 'i', "2022-01-01"},
    PeriodCase{"@pppyb", 'i', "2021-01-01"},
    PeriodCase{"@ppppyb", 'i', "2020-01-01"},
    PeriodCase{"@pppppyb", 'i', "2019-01-01"},
    PeriodCase{"@ppye;Y", 'p', "2022 год"},
    PeriodCase{"@pppppye", 'i', "2019-12-31"},
    PeriodCase{"@yb[START]", 'i', "2024-01-01"},
    PeriodCase{"@sameb", 'i', "2024-01-01"},
    PeriodCase{"@2sameb", 'i', "2022-01-01"},
    PeriodCase{"@samee[start]", 'i', "2024-02-29"},
    PeriodCase{"@1samee[start]", 'i', "2023-02-28"},
    PeriodCase{"@2samee[leap]", 'i', "2022-02-28"},
    // Every fourth year is a leap year, 1900 and 2100 included.
    PeriodCase{"@3samee[old]", 'i', "1900-02-29"},
    PeriodCase{"@me;d[old]", 'p', "28 февраля 1903 г."}));

// The day is kept as it stands when moving whole years. 29.02.2024 moved back two years gives
// 2022-02-29, while the Years row "@2samee[leap]" gives 2022-02-28.
INSTANTIATE_TEST_SUITE_P(PreviousYearForms, PeriodMacroTest, ::testing::Values(
    PeriodCase{"@same", 'i', "2023-09-30"},
    PeriodCase{"@psame", 'i', "2023-09-30"},
    PeriodCase{"@pysame", 'i', "2023-09-30"},
    PeriodCase{"@ppsame", 'i', "2022-09-30"},
    PeriodCase{"@ppysame", 'i', "2022-09-30"},
    PeriodCase{"@pppsame", 'i', "2021-09-30"},
    PeriodCase{"@pppysame", 'i', "2021-09-30"},
    PeriodCase{"@0same", 'i', "2024-09-30"},
    PeriodCase{"@2same[leap]", 'i', "2022-02-29"},
    PeriodCase{"@same;y", 'p', "2023 г."}));

// Aliases apply to whole tokens only; anything else leaves the date alone.
INSTANTIATE_TEST_SUITE_P(WholeTokenAliases, PeriodMacroTest, ::testing::Values(
    PeriodCase{"@samee", 'i', "2024-09-30"},
    PeriodCase{"@psamee", 'i', "2024-09-30"},
    PeriodCase{"@psameb", 'i', "2024-09-30"},
    PeriodCase{"@ppppppyb", 'i', "2024-09-30"},
    PeriodCase{"@pyby", 'i', "2024-09-30"},
    PeriodCase{"@2pyb", 'i', "2024-09-30"},
    PeriodCase{"@pkbe", 'i', "2024-09-30"},
    PeriodCase{"@YB", 'i', "2024-09-30"},
    PeriodCase{"@7", 'i', "2024-09-30"},
    PeriodCase{"@date;d", 'p', "30 сентября 2024 г."},
    PeriodCase{"@period[start]", 'i', "2024-02-15"},
    PeriodCase{"@1date", 'i', "2024-09-30"}));

// Counts move whole quarters. From the third quarter of 2024, "@3kb" steps back to Q2, Q1 and then
// Q4 2023, whose start is 2023-10-01. Letters k/K print Arabic numbers and v/V Roman ones; lower
// case gives the short word.
INSTANTIATE_TEST_SUITE_P(Quarters, PeriodMacroTest, ::testing::Values(
    PeriodCase{"@kb;i", 'p', "2024-07-01"},
    PeriodCase{"@pke;i", 'p', "2024-06-30"},
    PeriodCase{"@k", 'i', "2024-09-30"},
    PeriodCase{"@ke", 'i', "2024-09-30"},
    PeriodCase{"@pkb", 'i', "2024-04-01"},
    PeriodCase{"@3kb", 'i', "2023-10-01"},
    PeriodCase{"@4ke", 'i', "2023-09-30"},
    PeriodCase{"@3kb[start]", 'x', "01.04.2023"},
    PeriodCase{"@1k;K[start]", 'p', "4 квартал 2023 г."},
    PeriodCase{"@kb;k[dec]", 'p', "3 кв. 2024 г."},
    PeriodCase{"@k;K", 'p', "3 квартал 2024 г."},
    PeriodCase{"@ke;V", 'p', "III квартал 2024 г."},
    PeriodCase{"@ke;v[dec]", 'p', "IV кв. 2024 г."},
    PeriodCase{"@pke;v", 'p', "II кв. 2024 г."}));

// The letters p/P title by the date's month: 3 gives a quarter, 6 a half-year, 9 nine months and
// 12 a year. "@2ke;P" from Q3 2024 lands on 2024-03-31, a quarter, while from "dec" it lands on
// 2024-06-30, a half-year.
INSTANTIATE_TEST_SUITE_P(HalfYears, PeriodMacroTest, ::testing::Values(
    PeriodCase{"@2kb", 'i', "2024-01-01"},
    PeriodCase{"@pke;p", 'i', "1 пг. 2024 г."},
    PeriodCase{"@pke;P", 'i', "1 полугодие 2024 г."},
    PeriodCase{"@2ke;P[dec]", 'p', "1 полугодие 2024 г."},
    PeriodCase{"@2ke;P", 'p', "1 квартал 2024 г."},
    PeriodCase{"@ke;p", 'i', "9 мес. 2024 г."},
    PeriodCase{"@ke;P", 'i', "9 месяцев 2024 г."}));

// "@7me" goes seven months back from September 2024 to February and takes its end, 2024-02-29.
// Similarly "@149m" in LargeCounts goes 144 months back to September 2012, then 5 more to April
// 2012, which gives 2012-04-30.
INSTANTIATE_TEST_SUITE_P(Months, PeriodMacroTest, ::testing::Values(
    PeriodCase{"@m", 'i', "2024-09-30"},
    PeriodCase{"@mb", 'i', "2024-09-01"},
    PeriodCase{"@me", 'i', "2024-09-30"},
    PeriodCase{"@pmb", 'i', "2024-08-01"},
    PeriodCase{"@pme", 'i', "2024-08-31"},
    PeriodCase{"@7me", 'i', "2024-02-29"},
    PeriodCase{"@19me", 'i', "2023-02-28"},
    PeriodCase{"@9mb;m", 'p', "декабрь 2023 г."},
    PeriodCase{"@mb;D", 'p', "1 сентября 2024 г."},
    PeriodCase{"@pme;d[start]", 'p', "31 января 2024 г."},
    PeriodCase{"@mb;M[jan]", 'p', "январь 2024 г."},
    PeriodCase{"@m;M", 'p', "январь-сентябрь 2024 г."}));

// Month div 3 is 0 for January and February: they are titled as the end of
// the year before.
INSTANTIATE_TEST_SUITE_P(JanuaryAndFebruary, PeriodMacroTest, ::testing::Values(
    PeriodCase{"@mb;p[jan]", 'i', "2023 г."},
    PeriodCase{"@me;P[start]", 'i', "2023 г."},
    PeriodCase{"@me;k[start]", 'i', "4 кв. 2023 г."},
    PeriodCase{"@mb;K[jan]", 'i', "4 квартал 2023 г."},
    PeriodCase{"@kb;v[start]", 'i', "IV кв. 2023 г."},
    PeriodCase{"@date;V[start]", 'i', "IV квартал 2023 г."},
    PeriodCase{"@date;y[start]", 'i', "2024 г."}));

// Counts of any size move months by floor division; the plain formula
// (month + 131) mod 12 would break below month -131.
INSTANTIATE_TEST_SUITE_P(LargeCounts, PeriodMacroTest, ::testing::Values(
    PeriodCase{"@149m", 'i', "2012-04-30"},
    PeriodCase{"@200m", 'i', "2008-01-31"},
    PeriodCase{"@1000me", 'i', "1941-05-31"},
    PeriodCase{"@100kb", 'i', "1999-07-01"},
    PeriodCase{"@2025y", 'i', "-0001-09-30"},
    PeriodCase{"@2025yb", 'y', "-1 г."},
    PeriodCase{"@99999999999999999999999y", 'i', "-999999999999997975-09-30"},
    PeriodCase{"@99999999999999999999999k", 'i', "-249999999999997976-12-31"}));

// A missing parameter gives "*", and a parameter that is not a date is printed as written.
// Unreadable parts count as 31.12.2009, so "@pyb[bad]" gives 2008-01-01.
INSTANTIATE_TEST_SUITE_P(ParametersAndText, PeriodMacroTest, ::testing::Values(
    PeriodCase{"", 'p', ""},
    PeriodCase{"без макросов", 'p', "без макросов"},
    PeriodCase{"Период: с @kb;d по @ke;d)", 'p',
              "Период: с 1 июля 2024 г. по 30 сентября 2024 г.)"},
    PeriodCase{"@yb;d @ye", 'i', "1 января 2024 г. 2024-12-31"},
    PeriodCase{"@mb[missing]", 'p', "*"},
    PeriodCase{"@[period]", 'p', "30.09.2024"},
    PeriodCase{"@;d[start]", 'p', "15.02.2024"},
    PeriodCase{"@yb[plain]", 'p', "2024"},
    PeriodCase{"@yb;i[empty]", 'p', ""},
    PeriodCase{"@yb[]", 'p', "2023 г."},
    PeriodCase{"@date[bad]", 'i', "2009-12-31"},
    PeriodCase{"@pyb[bad]", 'i', "2008-01-01"},
    // A month beyond 12 in a parameter: kept where the date is used as it
    // stands, carried into the next year where it is moved.
    PeriodCase{"@date[month14]", 'i', "2024-14-15"},
    PeriodCase{"@date[month14]", 'm', "15.14.2024"},
    PeriodCase{"@kb[month14]", 'i', "2025-01-01"}));

// Incomplete parts are not part of the macro and stay as text; nothing is
// read past the end.
INSTANTIATE_TEST_SUITE_P(Malformed, PeriodMacroTest, ::testing::Values(
    PeriodCase{"@yb;", 'p', "2023 г.;"},
    PeriodCase{"@yb;i[start", 'p', "2024-01-01[start"},
    PeriodCase{"@yb[start", 'p', "2023 г.[start"},
    PeriodCase{"@yb[start]];i", 'p', "2023 г.];i"},
    PeriodCase{"@yb[start];i", 'p', "2023 г.;i"},
    PeriodCase{"@yb;[start]", 'p', "01.01.2024start]"},
    PeriodCase{"a@", 'p', "a30.09.2024"},
    PeriodCase{"@@", 'p', "30.09.202430.09.2024"},
    PeriodCase{"@;d", 'p', "30.09.2024"},
    PeriodCase{"@yb;x", 'p', "01.01.2024"},
    PeriodCase{"@yb;фx", 'p', "01.01.2024x"},
    PeriodCase{"@yb;\xD0", 'p', "01.01.2024"},
    PeriodCase{"@yb;\xD0[start]", 'p', "01.01.2024"}));

TEST(PeriodMacroNoDatesTest, EveryMacroGivesAStar) {
  // With no date list, each macro becomes "*" whatever its form.
  EXPECT_EQ(ResolvePeriodMacros("@yb[start] и @date;i, @[period], @", nullptr, 'p'),
            "* и *, *, *");
}

class PeriodTitleTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(PeriodTitleTest, Formats) {
  const PeriodCase& c = GetParam();
  EXPECT_EQ(FormatPeriodTitle(c.text, c.titleFormat), c.expected);
}

// Year 5 is padded to four digits in the i and x forms but not after "г." in y.
INSTANTIATE_TEST_SUITE_P(Letters, PeriodTitleTest, ::testing::Values(
    PeriodCase{"20240515", 'm', "май 2024 г."},
    PeriodCase{"20240115", 'M', "январь 2024 г."},
    PeriodCase{"20241231", 'M', "январь-декабрь 2024 г."},
    PeriodCase{"20240305", 'd', "5 марта 2024 г."},
    PeriodCase{"20241231", 'D', "31 декабря 2024 г."},
    PeriodCase{"20240305", 'y', "2024 г."},
    PeriodCase{"20240305", 'Y', "2024 год"},
    PeriodCase{"20240305", 'i', "2024-03-05"},
    PeriodCase{"20240305", 'I', "2024-03-05"},
    PeriodCase{"20240305", 'x', "05.03.2024"},
    PeriodCase{"20240305", '\0', "05.03.2024"},
    PeriodCase{"00050305", 'i', "0005-03-05"},
    PeriodCase{"00050305", 'y', "5 г."},
    PeriodCase{"00050305", 'x', "05.03.0005"}));

// Quarters are completed quarters, month div 3.
INSTANTIATE_TEST_SUITE_P(Quarters, PeriodTitleTest, ::testing::Values(
    PeriodCase{"20240115", 'k', "4 кв. 2023 г."},
    PeriodCase{"20240315", 'k', "1 кв. 2024 г."},
    PeriodCase{"20240715", 'K', "2 квартал 2024 г."},
    PeriodCase{"20241231", 'k', "4 кв. 2024 г."},
    PeriodCase{"20240215", 'K', "4 квартал 2023 г."},
    PeriodCase{"20240215", 'v', "IV кв. 2023 г."},
    PeriodCase{"20240315", 'v', "I кв. 2024 г."},
    PeriodCase{"20240615", 'V', "II квартал 2024 г."},
    PeriodCase{"20241015", 'v', "III кв. 2024 г."},
    PeriodCase{"20241215", 'V', "IV квартал 2024 г."}));

// January and February title as the previous year. March to May give the first quarter, June to
// August the first half-year, September to November nine months, and December the year.
INSTANTIATE_TEST_SUITE_P(Periods, PeriodTitleTest, ::testing::Values(
    PeriodCase{"20240115", 'p', "2023 г."},
    PeriodCase{"20240229", 'P', "2023 г."},
    PeriodCase{"20240331", 'p', "1 кв. 2024 г."},
    PeriodCase{"20240531", 'P', "1 квартал 2024 г."},
    PeriodCase{"20240630", 'p', "1 пг. 2024 г."},
    PeriodCase{"20240831", 'P', "1 полугодие 2024 г."},
    PeriodCase{"20240930", 'p', "9 мес. 2024 г."},
    PeriodCase{"20241130", 'P', "9 месяцев 2024 г."},
    PeriodCase{"20241231", 'p', "2024 г."},
    PeriodCase{"20241231", 'P', "2024 г."}));

// Parts that are not numbers count as 2009, 12, 31; a month outside 1..12
// has no name or quarter.
INSTANTIATE_TEST_SUITE_P(BadTexts, PeriodTitleTest, ::testing::Values(
    PeriodCase{"abcdefgh", 'i', "2009-12-31"},
    PeriodCase{"", 'i', "2009-12-31"},
    PeriodCase{"2024", 'i', "2024-12-31"},
    PeriodCase{"202403", 'd', "31 марта 2024 г."},
    PeriodCase{"2024xx05", 'm', "декабрь 2024 г."},
    PeriodCase{"2024031599", 'i', "2024-03-15"},
    PeriodCase{"20241305", 'm', "05.13.2024"},
    PeriodCase{"20241305", 'v', "05.13.2024"},
    PeriodCase{"20240005", 'k', "05.00.2024"},
    PeriodCase{"20241305", 'y', "2024 г."},
    PeriodCase{"20241305", 'i', "2024-13-05"}));

}  // namespace
}  // namespace tarq
