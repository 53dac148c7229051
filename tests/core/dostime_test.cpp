/*
 * Tests conversion between packed DOS date-time words and Unix time in local time, in both
 * directions. It also checks that fields out of range, and times before 1980, give no value.
 */
#include "core/dostime.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

// Years count from 1980 in bits 25 and up, month at 21, day at 16, hour at 11 and minute at 5.
// Seconds are halved in the low bits, so 58 seconds is stored as 29.
uint32_t Pack(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<uint32_t>(((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) |
                               (minute << 5) | (second / 2));
}

TEST(DosTimeTest, RoundTripInLocalTime) {
  for (uint32_t packed : {Pack(1980, 1, 1, 0, 0, 0), Pack(2024, 2, 29, 13, 45, 58),
                          Pack(2107, 12, 31, 23, 59, 58)}) {
    const auto time = DosDateTimeToUnixTime(packed);
    ASSERT_TRUE(time.has_value()) << packed;
    struct tm local {};
    localtime_r(&*time, &local);
    // The minute is compared after localtime_r, so the conversion is read in the local zone.
    EXPECT_EQ(local.tm_min, static_cast<int>((packed >> 5) & 0x3F));
    EXPECT_EQ(UnixTimeToDosDateTime(*time), packed);
  }
}

TEST(DosTimeTest, FieldsOutOfRangeHaveNoTime) {
  for (uint32_t packed : {Pack(2023, 0, 1, 0, 0, 0), Pack(2023, 13, 1, 0, 0, 0),
                          Pack(2023, 2, 29, 0, 0, 0), Pack(2023, 4, 31, 0, 0, 0),
                          Pack(2023, 1, 1, 24, 0, 0), Pack(2023, 1, 1, 0, 60, 0),
                          Pack(2023, 1, 1, 0, 0, 60), 0u}) {
    // The zero word has month 0 and day 0, so it is refused like the other rows.
    EXPECT_FALSE(DosDateTimeToUnixTime(packed).has_value()) << std::hex << packed;
  }
  EXPECT_FALSE(UnixTimeToDosDateTime(0).has_value());  // 1970
}

}  // namespace
}  // namespace tarq
