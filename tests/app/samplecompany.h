// The organisation and the two periods of the sample data places that the
// shell's tests fill.
#pragma once

namespace tarq::testing {

inline constexpr char kOgrn[] = "1027700000001";
inline constexpr char kAnnual[] = "2024 год";
inline constexpr char kQuarter[] = "1 квартал 2025 года";

}  // namespace tarq::testing
