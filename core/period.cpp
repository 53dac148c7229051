/*
 * LoadFromStream reads all three dates into a temporary through ReadDate and assigns only after
 * every one has passed, which is why a failed load leaves the object unchanged.
 */
#include "core/period.h"

#include <cmath>

#include "core/words.h"
#include "core/recordfields.h"
#include "platform/endian.h"
#include "platform/exceptions.h"

namespace tarq {

namespace {

// 01.01.0001 and 31.12.9999 as day counts: the range every date text of the
// system can show.
constexpr double kFirstDay = -693593;
constexpr double kLastDay = 2958466;  // exclusive: the day after 31.12.9999

TDateTime ReadDate(TStream& stream) {
  const double value = ReadFieldLE<double>(stream);
  // The isfinite test is needed: NaN fails every comparison, so the range test alone would let it
  // through.
  if (!std::isfinite(value) || value < kFirstDay || value >= kLastDay)
    throw EFormatError("Period record holds no date");
  return value;
}

}  // namespace

std::string TPeriod::GetText() const {
  std::string text;
  for (TDateTime date : {Instant, StartDate, EndDate}) {
    // Zero marks an unset date and is skipped; with only start and end set, the text is the two
    // dates with one blank between them.
    if (date == 0) continue;
    if (!text.empty()) text += ' ';
    text += DateToDotText(date);
  }
  return text;
}

void TPeriod::SaveToStream(TStream& stream) const {
  WriteLE<double>(stream, Instant);
  WriteLE<double>(stream, StartDate);
  WriteLE<double>(stream, EndDate);
}

void TPeriod::LoadFromStream(TStream& stream) {
  TPeriod loaded;
  loaded.Instant = ReadDate(stream);
  loaded.StartDate = ReadDate(stream);
  loaded.EndDate = ReadDate(stream);
  *this = loaded;
}

}  // namespace tarq
