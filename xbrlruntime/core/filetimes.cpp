#include "xbrlruntime/core/filetimes.h"

#include <algorithm>

namespace tarq {

TDateTime LocalDayCount(time_t time) {
  struct tm local;
  if (localtime_r(&time, &local) == nullptr) return 0;
  TDateTime date = 0;
  TDateTime ofDay = 0;
  if (!TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date)) return 0;
  // A leap second reads as the last second of its minute.
  TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0, ofDay);
  return ComposeDateTime(date, ofDay);
}

}  // namespace tarq
