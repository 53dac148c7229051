// Periods of model cells resolved against the model variables, as dd.mm.yyyy
// values the client's period tree takes.
#include "xbrlruntime/core/modelperiods.h"

#include <gtest/gtest.h>

#include "platform/stringlist.h"

namespace tarq {
namespace {

// The variables mix ISO, compact and dotted dates, and names with and without "@", so each case
// exercises one lookup rule.
TEST(ModelPeriods, ExpressionsResolveAgainstTheVariables) {
  TStringList variables;
  variables.Add("refPeriodEnd=2024-12-31");
  variables.Add("sPeriod=20241231");
  variables.Add("@period=31.12.2024");
  variables.Add("beginYear=01.01.2024");
  variables.Add("@prior=2023-12-31");
  struct Case {
    const char* expression;
    const char* value;  // "" = unresolved
  };
  // A braced name is looked up, also under an "@" prefix. A bare name or a date is taken as is,
  // with ISO turned into dotted. An unclosed brace, an unknown name or trailing bracketed text
  // stays unresolved.
  const Case cases[] = {
      {"@date", "31.12.2024"},
      {"@yb-@date", "01.01.2024-31.12.2024"},
      {"@pye", "31.12.2023"},
      {"@kb - @ke", "01.10.2024-31.12.2024"},
      {"{refPeriodEnd}", "31.12.2024"},
      {"{beginYear}-{refPeriodEnd}", "01.01.2024-31.12.2024"},
      {"{prior}", "31.12.2023"},  // found as "@prior", ISO made dotted
      {"{unknown}", ""},
      {"{refPeriodEnd", ""},
      {"30.06.2024", "30.06.2024"},
      {"2024-06-30", "30.06.2024"},
      {"beginYear", "01.01.2024"},
      {"prior", "31.12.2023"},
      {"nothing", ""},
      {"@date[missing]", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // value_or("") turns an unresolved result into "", which matches the table's marker for
    // unresolved.
    std::optional<std::string> value = ResolvePeriodExpression(c.expression, variables);
    EXPECT_EQ(value.value_or(""), c.value);
  }
}

// With only @period present, @date falls back to it. @kb gives the start of that period's quarter,
// as 01.10.2024 does for 31.12.2024 above.
TEST(ModelPeriods, ThePeriodVariableStandsInForAMissingReportDate) {
  TStringList variables;
  variables.Add("@period=31.03.2025");
  EXPECT_EQ(ResolvePeriodExpression("@kb-@date", variables).value_or(""),
            "01.01.2025-31.03.2025");
}

// A duration's text is its two dates separated by a space. A date without a year, or a day that
// does not exist, such as 31.02, gives no period.
TEST(ModelPeriods, ValuesGiveInstantsOrDurations) {
  std::optional<TPeriod> instant = PeriodOfValue("31.12.2024");
  ASSERT_TRUE(instant);
  EXPECT_EQ(instant->GetText(), "31.12.2024");
  std::optional<TPeriod> duration = PeriodOfValue("01.01.2024 - 31.12.2024");
  ASSERT_TRUE(duration);
  EXPECT_EQ(duration->GetText(), "01.01.2024 31.12.2024");
  EXPECT_FALSE(PeriodOfValue("31.12"));
  EXPECT_FALSE(PeriodOfValue("31.02.2024"));
}

}  // namespace
}  // namespace tarq
