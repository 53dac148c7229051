/*
 * Resolves a cell's period expression into dotted text by one of three routes: braces replaced by
 * variable values, "@" macros expanded by ResolvePeriodMacros over a table built from the
 * variables, or the text read as a date or a variable name. Whichever route is taken,
 * PeriodOfValue parses the result and it is written back as dd.mm.yyyy. Variable values that read
 * as dates are rewritten dotted on the way.
 */
#include "xbrlruntime/core/modelperiods.h"

#include "core/periodexpr.h"
#include "core/words.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

// A date of either form as dd.mm.yyyy; empty when the text is no date.
std::string DotDate(std::string_view text) {
  try {
    const TDateTime date = TextToDate(Trim(text));
    // A date that converts to 0 counts as no date.
    return date == 0 ? std::string() : DateToDotText(date);
  } catch (const EConvertError&) {
    return {};
  }
}

// The variable's value, dates in dd.mm.yyyy; empty when unknown.
std::string Variable(const TStringList& variables, const std::string& name) {
  const int index = variables.IndexOfName(name);
  if (index < 0) return {};
  const std::string value = variables.ValueFromIndex(index);
  const std::string date = DotDate(value);
  // A value that is not a date comes back as written.
  return date.empty() ? value : date;
}

// "{name}" is the variable name, else "@name".
std::optional<std::string> ReplaceBraces(std::string_view expression,
                                         const TStringList& variables) {
  std::string result;
  size_t pos = 0;
  for (;;) {
    const size_t open = expression.find('{', pos);
    if (open == std::string_view::npos) break;
    const size_t close = expression.find('}', open);
    // An unclosed brace fails the whole expression.
    if (close == std::string_view::npos) return std::nullopt;
    result.append(expression.substr(pos, open - pos));
    const std::string name(expression.substr(open + 1, close - open - 1));
    std::string value = Variable(variables, name);
    // For example, "{period}" tries the variable "period" first and then "@period".
    if (value.empty()) value = Variable(variables, "@" + name);
    // An unknown name, or one whose value is empty, fails the whole expression instead of leaving
    // a gap.
    if (value.empty()) return std::nullopt;
    result += value;
    pos = close + 1;
  }
  result.append(expression.substr(pos));
  return result;
}

// The macros take their dates from the variables, with "period" the report
// date (refPeriodEnd, else the period's own variable).
std::string ReplaceMacros(std::string_view expression, const TStringList& variables) {
  TStringList dates;
  for (int i = 0; i < variables.Count(); ++i) {
    const std::string name = variables.Names(i);
    if (name.empty()) continue;
    const std::string date = DotDate(variables.ValueFromIndex(i));
    // Entries without a name are skipped, and each value that reads as a date is written dotted.
    dates.Add(name + "=" + (date.empty() ? variables.ValueFromIndex(i) : date));
  }
  std::string period = Variable(variables, "refPeriodEnd");
  if (period.empty()) period = Variable(variables, "@period");
  // Added at the top of the table; empty when neither refPeriodEnd nor @period is known.
  dates.Insert(0, "period=" + period);
  return ResolvePeriodMacros(expression, &dates, ' ');
}

}  // namespace

std::optional<TPeriod> PeriodOfValue(std::string_view value) {
  TPeriod period;
  // The first "-" splits the value; because dotted dates contain no "-", "d1-d2" gives a start d1
  // and an end d2.
  const size_t dash = value.find('-');
  try {
    if (dash == std::string_view::npos) {
      period.Instant = TextToDate(Trim(value));
      // A single date that converts to 0 is rejected.
      if (period.Instant == 0) return std::nullopt;
    } else {
      period.StartDate = TextToDate(Trim(value.substr(0, dash)));
      period.EndDate = TextToDate(Trim(value.substr(dash + 1)));
      // Both dates of a range must be nonzero.
      if (period.StartDate == 0 || period.EndDate == 0) return std::nullopt;
    }
  } catch (const EConvertError&) {
    return std::nullopt;
  }
  return period;
}

std::optional<std::string> ResolvePeriodExpression(std::string_view expression,
                                                   const TStringList& variables) {
  std::string value;
  // Braces are checked first, so an expression with both "{" and "@" goes the brace route.
  if (expression.find('{') != std::string_view::npos) {
    std::optional<std::string> replaced = ReplaceBraces(expression, variables);
    if (!replaced) return std::nullopt;
    value = *replaced;
  } else if (expression.find('@') != std::string_view::npos) {
    value = ReplaceMacros(expression, variables);
  } else {
    // The plain route tries a date first, then the variable of that name, then the "@" variable;
    // "refPeriodEnd" yields that variable's value.
    value = DotDate(expression);
    if (value.empty()) value = Variable(variables, Trim(expression));
    if (value.empty()) value = Variable(variables, "@" + Trim(expression));
  }
  // Dotted dates only: the client splits the value at its first "-".
  std::optional<TPeriod> period = PeriodOfValue(value);
  if (!period) return std::nullopt;
  // A nonzero Instant means a single date; otherwise both range dates are written with "-" between
  // them.
  if (period->Instant != 0) return DateToDotText(period->Instant);
  return DateToDotText(period->StartDate) + "-" + DateToDotText(period->EndDate);
}

}  // namespace tarq
