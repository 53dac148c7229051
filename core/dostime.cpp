/*
 * Converts between POSIX time and the packed DOS date-time through the C library's local-time
 * calls, so both directions follow the process time zone.
 */
#include "core/dostime.h"

namespace tarq {

std::optional<uint32_t> UnixTimeToDosDateTime(time_t time) {
  struct tm local {};
  if (localtime_r(&time, &local) == nullptr) return std::nullopt;
  const int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return std::nullopt;
  // The year offset takes 7 bits (so 2107 is 1980 + 127), the month 4 and the day 5.
  const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) |
                                              local.tm_mday);
  // A leap second (tm_sec 60) still fits the five bits of the halved seconds.
  const uint32_t clock =
      static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return (date << 16) | clock;
}

std::optional<time_t> DosDateTimeToUnixTime(uint32_t dosDateTime) {
  const uint32_t date = dosDateTime >> 16;
  const uint32_t clock = dosDateTime & 0xFFFF;
  const int day = date & 0x1F;
  const int month = (date >> 5) & 0x0F;
  const int year = static_cast<int>(date >> 9) + 1980;
  // Seconds are stored halved, so decoding gives only even seconds: 12:34:56 packs to
  // (12<<11)|(34<<5)|28 and comes back as 12:34:56.
  const int second = (clock & 0x1F) * 2;
  const int minute = (clock >> 5) & 0x3F;
  const int hour = clock >> 11;
  static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The table lets 29 February through; the leap-year test below refuses it in other years.
  if (month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1]) return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  struct tm local {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // -1 lets mktime decide whether daylight saving applies.
  local.tm_isdst = -1;
  const time_t result = mktime(&local);
  if (result == static_cast<time_t>(-1)) return std::nullopt;
  return result;
}

}  // namespace tarq
