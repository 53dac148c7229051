// The packed DOS date and time that file records and file ages carry (date in
// the high word, time in the low word, local time, two-second steps), and its
// conversion to and from POSIX time.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace tarq {

// Years 1980..2107; earlier or later times have no DOS form.
std::optional<uint32_t> UnixTimeToDosDateTime(time_t time);
// Empty when a field is out of range (month 0, day 32, hour 24, ...).
std::optional<time_t> DosDateTimeToUnixTime(uint32_t dosDateTime);

}  // namespace tarq
