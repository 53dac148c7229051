/*
 * Checks that GetTreeValue returns the text stored under a name in a TPeriodTree, and an empty
 * string for an unknown name or a null tree.
 */
#include "core/periodtree.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

TEST(PeriodTreeTest, GetTreeValueReadsTheNamedValue) {
  TPeriodTree periods;
  periods.SetValue("period", "31.12.2024");
  periods.SetValue("prev", "01.01.2023-31.12.2023");
  EXPECT_EQ(GetTreeValue(&periods, "period"), "31.12.2024");
  EXPECT_EQ(GetTreeValue(&periods, "prev"), "01.01.2023-31.12.2023");
  EXPECT_EQ(GetTreeValue(&periods, "none"), "");
  EXPECT_EQ(GetTreeValue(nullptr, "period"), "");
}

}  // namespace
}  // namespace tarq
