#include "core/periodexpr.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/stringlist.h"

namespace tarq {
namespace {

struct MacroCase {
  const char* text;
  char titleFormat;
  const char* expected;
};

void PrintTo(const MacroCase& c, std::ostream* os) {
  *os << '"' << c.text << "\" with '" << (c.titleFormat ? c.titleFormat : '0') << "'";
}

class PeriodMacroTest : public ::testing::TestWithParam<MacroCase> {
 protected:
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
  const MacroCase& c = GetParam();
  EXPECT_EQ(ResolvePeriodMacros(c.text, &dates_, c.titleFormat), c.expected);
}

// The parameter "period" is 30.09.2024 unless a row names another one.
INSTANTIATE_TEST_SUITE_P(Years, PeriodMacroTest, ::testing::Values(
    MacroCase{"@yb", 'p', "2023 г."},
    MacroCase{"@ye;P", 'p', "2024 г."},
    MacroCase{"@pye;d", 'p', "31 декабря 2023 г."},
    MacroCase{"@y", 'i', "2024-09-30"},
    MacroCase{"@3y", 'i', "2021-09-30"},
    MacroCase{"@2yb", 'i', "2022-01-01"},
    MacroCase{"@pyb", 'i', "2023-01-01"},
    MacroCase{"@ppyb", 'i', "2022-01-01"},
    MacroCase{"@pppyb", 'i', "2021-01-01"},
    MacroCase{"@ppppyb", 'i', "2020-01-01"},
    MacroCase{"@pppppyb", 'i', "2019-01-01"},
    MacroCase{"@ppye;Y", 'p', "2022 год"},
    MacroCase{"@pppppye", 'i', "2019-12-31"},
    MacroCase{"@yb[START]", 'i', "2024-01-01"},
    MacroCase{"@sameb", 'i', "2024-01-01"},
    MacroCase{"@2sameb", 'i', "2022-01-01"},
    MacroCase{"@samee[start]", 'i', "2024-02-29"},
    MacroCase{"@1samee[start]", 'i', "2023-02-28"},
    MacroCase{"@2samee[leap]", 'i', "2022-02-28"},
    // Every fourth year is a leap year, 1900 and 2100 included.
    MacroCase{"@3samee[old]", 'i', "1900-02-29"},
    MacroCase{"@me;d[old]", 'p', "28 февраля 1903 г."}));

INSTANTIATE_TEST_SUITE_P(PreviousYearForms, PeriodMacroTest, ::testing::Values(
    MacroCase{"@same", 'i', "2023-09-30"},
    MacroCase{"@psame", 'i', "2023-09-30"},
    MacroCase{"@pysame", 'i', "2023-09-30"},
    MacroCase{"@ppsame", 'i', "2022-09-30"},
    MacroCase{"@ppysame", 'i', "2022-09-30"},
    MacroCase{"@pppsame", 'i', "2021-09-30"},
    MacroCase{"@pppysame", 'i', "2021-09-30"},
    MacroCase{"@0same", 'i', "2024-09-30"},
    MacroCase{"@2same[leap]", 'i', "2022-02-29"},
    MacroCase{"@same;y", 'p', "2023 г."}));

// Aliases apply to whole tokens only; anything else leaves the date alone.
INSTANTIATE_TEST_SUITE_P(WholeTokenAliases, PeriodMacroTest, ::testing::Values(
    MacroCase{"@samee", 'i', "2024-09-30"},
    MacroCase{"@psamee", 'i', "2024-09-30"},
    MacroCase{"@psameb", 'i', "2024-09-30"},
    MacroCase{"@ppppppyb", 'i', "2024-09-30"},
    MacroCase{"@pyby", 'i', "2024-09-30"},
    MacroCase{"@2pyb", 'i', "2024-09-30"},
    MacroCase{"@pkbe", 'i', "2024-09-30"},
    MacroCase{"@YB", 'i', "2024-09-30"},
    MacroCase{"@7", 'i', "2024-09-30"},
    MacroCase{"@date;d", 'p', "30 сентября 2024 г."},
    MacroCase{"@period[start]", 'i', "2024-02-15"},
    MacroCase{"@1date", 'i', "2024-09-30"}));

INSTANTIATE_TEST_SUITE_P(Quarters, PeriodMacroTest, ::testing::Values(
    MacroCase{"@kb;i", 'p', "2024-07-01"},
    MacroCase{"@pke;i", 'p', "2024-06-30"},
    MacroCase{"@k", 'i', "2024-09-30"},
    MacroCase{"@ke", 'i', "2024-09-30"},
    MacroCase{"@pkb", 'i', "2024-04-01"},
    MacroCase{"@3kb", 'i', "2023-10-01"},
    MacroCase{"@4ke", 'i', "2023-09-30"},
    MacroCase{"@3kb[start]", 'x', "01.04.2023"},
    MacroCase{"@1k;K[start]", 'p', "4 квартал 2023 г."},
    MacroCase{"@kb;k[dec]", 'p', "3 кв. 2024 г."},
    MacroCase{"@k;K", 'p', "3 квартал 2024 г."},
    MacroCase{"@ke;V", 'p', "III квартал 2024 г."},
    MacroCase{"@ke;v[dec]", 'p', "IV кв. 2024 г."},
    MacroCase{"@pke;v", 'p', "II кв. 2024 г."}));

INSTANTIATE_TEST_SUITE_P(HalfYears, PeriodMacroTest, ::testing::Values(
    MacroCase{"@2kb", 'i', "2024-01-01"},
    MacroCase{"@pke;p", 'i', "1 пг. 2024 г."},
    MacroCase{"@pke;P", 'i', "1 полугодие 2024 г."},
    MacroCase{"@2ke;P[dec]", 'p', "1 полугодие 2024 г."},
    MacroCase{"@2ke;P", 'p', "1 квартал 2024 г."},
    MacroCase{"@ke;p", 'i', "9 мес. 2024 г."},
    MacroCase{"@ke;P", 'i', "9 месяцев 2024 г."}));

INSTANTIATE_TEST_SUITE_P(Months, PeriodMacroTest, ::testing::Values(
    MacroCase{"@m", 'i', "2024-09-30"},
    MacroCase{"@mb", 'i', "2024-09-01"},
    MacroCase{"@me", 'i', "2024-09-30"},
    MacroCase{"@pmb", 'i', "2024-08-01"},
    MacroCase{"@pme", 'i', "2024-08-31"},
    MacroCase{"@7me", 'i', "2024-02-29"},
    MacroCase{"@19me", 'i', "2023-02-28"},
    MacroCase{"@9mb;m", 'p', "декабрь 2023 г."},
    MacroCase{"@mb;D", 'p', "1 сентября 2024 г."},
    MacroCase{"@pme;d[start]", 'p', "31 января 2024 г."},
    MacroCase{"@mb;M[jan]", 'p', "январь 2024 г."},
    MacroCase{"@m;M", 'p', "январь-сентябрь 2024 г."}));

// Month div 3 is 0 for January and February: they are titled as the end of
// the year before.
INSTANTIATE_TEST_SUITE_P(JanuaryAndFebruary, PeriodMacroTest, ::testing::Values(
    MacroCase{"@mb;p[jan]", 'i', "2023 г."},
    MacroCase{"@me;P[start]", 'i', "2023 г."},
    MacroCase{"@me;k[start]", 'i', "4 кв. 2023 г."},
    MacroCase{"@mb;K[jan]", 'i', "4 квартал 2023 г."},
    MacroCase{"@kb;v[start]", 'i', "IV кв. 2023 г."},
    MacroCase{"@date;V[start]", 'i', "IV квартал 2023 г."},
    MacroCase{"@date;y[start]", 'i', "2024 г."}));

// Counts of any size move months by floor division; the plain formula
// (month + 131) mod 12 would break below month -131.
INSTANTIATE_TEST_SUITE_P(LargeCounts, PeriodMacroTest, ::testing::Values(
    MacroCase{"@149m", 'i', "2012-04-30"},
    MacroCase{"@200m", 'i', "2008-01-31"},
    MacroCase{"@1000me", 'i', "1941-05-31"},
    MacroCase{"@100kb", 'i', "1999-07-01"},
    MacroCase{"@2025y", 'i', "-0001-09-30"},
    MacroCase{"@2025yb", 'y', "-1 г."},
    MacroCase{"@99999999999999999999999y", 'i', "-999999999999997975-09-30"},
    MacroCase{"@99999999999999999999999k", 'i', "-249999999999997976-12-31"}));

INSTANTIATE_TEST_SUITE_P(ParametersAndText, PeriodMacroTest, ::testing::Values(
    MacroCase{"", 'p', ""},
    MacroCase{"без макросов", 'p', "без макросов"},
    MacroCase{"Период: с @kb;d по @ke;d)", 'p',
              "Период: с 1 июля 2024 г. по 30 сентября 2024 г.)"},
    MacroCase{"@yb;d @ye", 'i', "1 января 2024 г. 2024-12-31"},
    MacroCase{"@mb[missing]", 'p', "*"},
    MacroCase{"@[period]", 'p', "30.09.2024"},
    MacroCase{"@;d[start]", 'p', "15.02.2024"},
    MacroCase{"@yb[plain]", 'p', "2024"},
    MacroCase{"@yb;i[empty]", 'p', ""},
    MacroCase{"@yb[]", 'p', "2023 г."},
    MacroCase{"@date[bad]", 'i', "2009-12-31"},
    MacroCase{"@pyb[bad]", 'i', "2008-01-01"},
    // A month beyond 12 in a parameter: kept where the date is used as it
    // stands, carried into the next year where it is moved.
    MacroCase{"@date[month14]", 'i', "2024-14-15"},
    MacroCase{"@date[month14]", 'm', "15.14.2024"},
    MacroCase{"@kb[month14]", 'i', "2025-01-01"}));

// Incomplete parts are not part of the macro and stay as text; nothing is
// read past the end.
INSTANTIATE_TEST_SUITE_P(Malformed, PeriodMacroTest, ::testing::Values(
    MacroCase{"@yb;", 'p', "2023 г.;"},
    MacroCase{"@yb;i[start", 'p', "2024-01-01[start"},
    MacroCase{"@yb[start", 'p', "2023 г.[start"},
    MacroCase{"@yb[start]];i", 'p', "2023 г.];i"},
    MacroCase{"@yb[start];i", 'p', "2023 г.;i"},
    MacroCase{"@yb;[start]", 'p', "01.01.2024start]"},
    MacroCase{"a@", 'p', "a30.09.2024"},
    MacroCase{"@@", 'p', "30.09.202430.09.2024"},
    MacroCase{"@;d", 'p', "30.09.2024"},
    MacroCase{"@yb;x", 'p', "01.01.2024"},
    MacroCase{"@yb;фx", 'p', "01.01.2024x"},
    MacroCase{"@yb;\xD0", 'p', "01.01.2024"},
    MacroCase{"@yb;\xD0[start]", 'p', "01.01.2024"}));

TEST(PeriodMacroNoDatesTest, EveryMacroGivesAStar) {
  EXPECT_EQ(ResolvePeriodMacros("@yb[start] и @date;i, @[period], @", nullptr, 'p'),
            "* и *, *, *");
}

struct TitleCase {
  const char* dateText;
  char titleFormat;
  const char* expected;
};

void PrintTo(const TitleCase& c, std::ostream* os) {
  *os << '"' << c.dateText << "\" with '" << (c.titleFormat ? c.titleFormat : '0') << "'";
}

class PeriodTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(PeriodTitleTest, Formats) {
  const TitleCase& c = GetParam();
  EXPECT_EQ(FormatPeriodTitle(c.dateText, c.titleFormat), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Letters, PeriodTitleTest, ::testing::Values(
    TitleCase{"20240515", 'm', "май 2024 г."},
    TitleCase{"20240115", 'M', "январь 2024 г."},
    TitleCase{"20241231", 'M', "январь-декабрь 2024 г."},
    TitleCase{"20240305", 'd', "5 марта 2024 г."},
    TitleCase{"20241231", 'D', "31 декабря 2024 г."},
    TitleCase{"20240305", 'y', "2024 г."},
    TitleCase{"20240305", 'Y', "2024 год"},
    TitleCase{"20240305", 'i', "2024-03-05"},
    TitleCase{"20240305", 'I', "2024-03-05"},
    TitleCase{"20240305", 'x', "05.03.2024"},
    TitleCase{"20240305", '\0', "05.03.2024"},
    TitleCase{"00050305", 'i', "0005-03-05"},
    TitleCase{"00050305", 'y', "5 г."},
    TitleCase{"00050305", 'x', "05.03.0005"}));

// Quarters are completed quarters, month div 3.
INSTANTIATE_TEST_SUITE_P(Quarters, PeriodTitleTest, ::testing::Values(
    TitleCase{"20240115", 'k', "4 кв. 2023 г."},
    TitleCase{"20240315", 'k', "1 кв. 2024 г."},
    TitleCase{"20240715", 'K', "2 квартал 2024 г."},
    TitleCase{"20241231", 'k', "4 кв. 2024 г."},
    TitleCase{"20240215", 'K', "4 квартал 2023 г."},
    TitleCase{"20240215", 'v', "IV кв. 2023 г."},
    TitleCase{"20240315", 'v', "I кв. 2024 г."},
    TitleCase{"20240615", 'V', "II квартал 2024 г."},
    TitleCase{"20241015", 'v', "III кв. 2024 г."},
    TitleCase{"20241215", 'V', "IV квартал 2024 г."}));

INSTANTIATE_TEST_SUITE_P(Periods, PeriodTitleTest, ::testing::Values(
    TitleCase{"20240115", 'p', "2023 г."},
    TitleCase{"20240229", 'P', "2023 г."},
    TitleCase{"20240331", 'p', "1 кв. 2024 г."},
    TitleCase{"20240531", 'P', "1 квартал 2024 г."},
    TitleCase{"20240630", 'p', "1 пг. 2024 г."},
    TitleCase{"20240831", 'P', "1 полугодие 2024 г."},
    TitleCase{"20240930", 'p', "9 мес. 2024 г."},
    TitleCase{"20241130", 'P', "9 месяцев 2024 г."},
    TitleCase{"20241231", 'p', "2024 г."},
    TitleCase{"20241231", 'P', "2024 г."}));

// Parts that are not numbers count as 2009, 12, 31; a month outside 1..12
// has no name or quarter.
INSTANTIATE_TEST_SUITE_P(BadTexts, PeriodTitleTest, ::testing::Values(
    TitleCase{"abcdefgh", 'i', "2009-12-31"},
    TitleCase{"", 'i', "2009-12-31"},
    TitleCase{"2024", 'i', "2024-12-31"},
    TitleCase{"202403", 'd', "31 марта 2024 г."},
    TitleCase{"2024xx05", 'm', "декабрь 2024 г."},
    TitleCase{"2024031599", 'i', "2024-03-15"},
    TitleCase{"20241305", 'm', "05.13.2024"},
    TitleCase{"20241305", 'v', "05.13.2024"},
    TitleCase{"20240005", 'k', "05.00.2024"},
    TitleCase{"20241305", 'y', "2024 г."},
    TitleCase{"20241305", 'i', "2024-13-05"}));

}  // namespace
}  // namespace tarq
