// Date texts and delimited words as users, forms and peers write them: the
// two date forms of the system, the lenient user form with a time, date
// patterns and report titles, version texts. The input is one text, or two
// joined by "\x01" (a pattern or delimiter, then the text).
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/dateformat.h"
#include "core/words.h"
#include "fuzz/fuzzinput.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  const std::string_view input = fuzz::Text(data, size);
  const fuzz::TSplitInput parts = fuzz::SplitAtMark(input);
  const std::string_view first = parts.First;
  const std::string_view second = parts.Second.value_or(std::string_view());
  const std::string whole(input);

  try {
    const TDateTime date = TextToDate(input);
    // Both written forms of a date read back as that date.
    if (date != 0 && (TextToDate(DateToIsoText(date)) != date || TextToDate(DateToDotText(date)) != date))
      std::abort();
  } catch (const EConvertError&) {
    // A well-formed text of an impossible date.
  }

  TDateTime value = 0;
  if (TryStrToDateTime(input, value)) {
    FormatDateTime("c", value);
    DateTimeToStr(value);
  }
  if (TryStrToDate(whole, value)) DateToStr(value);
  if (TryISOToDate(whole, value)) DateToISO(value);

  FormatDateText(first, second);
  FormatDateTime(first, 45291.5);  // 31.12.2023 12:00
  if (TryStrToDateTime(second, value)) FormatDateTime(first, value);

  if (!first.empty()) {
    const int count = WordCount(second, first);
    for (int i = 0; i <= count + 1 && i < 64; ++i) GetWord(second, i, first);
    DeleteWordAt(second, 1, first);
    RemoveWord(second, GetWord(second, 1, first), first);
    WordIndex(second, "a", first);
  }
  CompareVersions(first, second);
  return 0;
}
