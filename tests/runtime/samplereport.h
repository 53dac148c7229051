// The company the sample instances name and two report periods of the
// sample configuration, as the runtime tests refer to them.
#pragma once

namespace tarq::testing {

inline constexpr char kOgrn[] = "1027700000001";
inline constexpr char kAnnual[] = "2024 год";
inline constexpr char kQuarter[] = "1 квартал 2025 года";

}  // namespace tarq::testing
