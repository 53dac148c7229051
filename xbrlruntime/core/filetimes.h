// File times as the protocol carries them: local day counts.
#pragma once

#include <ctime>

#include "platform/datetime.h"

namespace tarq {

// The local time of a POSIX time as a day count; 0 outside the years the
// date type holds.
TDateTime LocalDayCount(time_t time);

}  // namespace tarq
