// Cells of the demo report's forms as their grids show them.
#pragma once

namespace tarq::test {

// The value column "На отчетную дату" of the balance sheet (the income
// statement's first value column too).
inline constexpr int kValueCol = 3;
// The balance sheet's first monetary row (fixed assets); amounts follow.
inline constexpr int kFirstAmountRow = 7;

}  // namespace tarq::test
