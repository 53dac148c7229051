// TPeriod: the period of a context or of a query, as three day counts, with
// the text form users and context signatures see and the binary form that
// travels to the XBRL runtime.
#pragma once

#include <string>

#include "platform/datetime.h"

namespace tarq {

class TStream;

// A date of 0 is unset; a new period has all three unset. An instant period
// sets Instant, a duration StartDate and EndDate.
class TPeriod {
 public:
  TDateTime Instant = 0;
  TDateTime StartDate = 0;
  TDateTime EndDate = 0;

  void Assign(const TPeriod& source) { *this = source; }
  void Clear() { *this = TPeriod(); }
  bool IsEmpty() const { return Instant == 0 && StartDate == 0 && EndDate == 0; }

  // The set dates as dd.mm.yyyy in the order instant, start, end, joined by
  // single blanks; empty when none is set.
  std::string GetText() const;

  // Three little-endian doubles: instant, start, end. Loading raises
  // EFormatError when the record breaks off or a value is no date (not
  // finite, or outside the years 1 to 9999), and then changes nothing.
  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream);
};

}  // namespace tarq
