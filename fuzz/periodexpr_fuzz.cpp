// Period expressions: the "@" macros of report forms against a list of named
// period parameters, period titles of yyyymmdd texts, and the runtime's
// period expressions of model cells against model variables. The input is
// the expression, then optionally "\x01" and the parameter lines.
#include <string>

#include "core/periodexpr.h"
#include "fuzz/fuzzinput.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "xbrlruntime/core/modelperiods.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  static constexpr char kFormats[] = "mMdDyYkKvVpPiIx";
  const uint8_t selector = fuzz::TakeSelector(data, size);
  const char titleFormat = kFormats[selector % (sizeof kFormats - 1)];
  const fuzz::TSplitInput parts = fuzz::SplitAtMark(fuzz::Text(data, size));
  const std::string_view text = parts.First;
  TStringList dates;
  dates.SetText(std::string(
      parts.Second.value_or("period=31.12.2024\nstart=01.01.2024\nrefPeriodEnd=30.09.2024")));

  ResolvePeriodMacros(text, (selector & 0x80) != 0 ? nullptr : &dates, titleFormat);
  FormatPeriodTitle(text, titleFormat);
  try {
    if (auto value = ResolvePeriodExpression(text, dates)) PeriodOfValue(*value);
    PeriodOfValue(text);
  } catch (const Exception&) {
    // An impossible date in a well-formed text raises the date-encoding
    // error, which callers catch.
  }
  return 0;
}
