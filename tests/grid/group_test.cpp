#include "grid/group.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakecellhost.h"

namespace tarq {
namespace {

using TLog = std::vector<std::string>;

TEST(FastGroupTest, JoinsAndLeavesTheGridsGroups) {
  TFakeCellHost grid;
  {
    TFastGroup group(grid, TRect{1, 2, 3, 4});
    EXPECT_EQ(grid.groups, (std::vector<TFastGroup*>{&group}));
    EXPECT_EQ(group.Area, (TRect{1, 2, 3, 4}));
    EXPECT_EQ(group.Grid, &grid);
    ASSERT_TRUE(group.AppliedStyle);
    EXPECT_TRUE(group.AppliedStyle->SameAs(&grid.GetDefaultStyle(), 100));
    EXPECT_FALSE(group.Style);
    group.Apply();  // nothing to apply yet
    EXPECT_TRUE(grid.log.empty());
  }
  EXPECT_TRUE(grid.groups.empty());
}

// Two rows; a range with its own italic look at (1,1) and a merged range
// over (2,1)..(2,2); cells (1,2) has no range.
class FastGroupApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.AddRows(2);
    italic = new TFakeRange(grid, TRect{1, 1, 1, 1});
    italic->style.Font.SetStyle(fsItalic);
    merged = new TFakeRange(grid, TRect{2, 1, 2, 2});
  }

  TFakeRange* RangeAt(int col, int row) {
    return static_cast<TFakeRange*>(grid.FindRange(TPoint{col, row}, true));
  }

  TFakeCellHost grid;
  TFakeRange* italic;
  TFakeRange* merged;
};

TEST_F(FastGroupApplyTest, ChangesOnlyWhatTheGroupSets) {
  TFastGroup group(grid, TRect{1, 1, 2, 2});
  group.Style = grid.CreateStyle();
  group.Style->Font.SetStyle(fsBold);
  group.Apply();

  EXPECT_EQ(grid.log, (TLog{"PR 1,1,2,2 area 1,1,2,2", "invalidate cells 1,1,2,2 erase"}));
  EXPECT_EQ(grid.obtained, 1);  // the empty cell (1,2) got a range
  TFakeRange* made = RangeAt(1, 2);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(italic->style.Font.Style(), fsBold | fsItalic);
  EXPECT_EQ(merged->style.Font.Style(), fsBold);
  EXPECT_EQ(made->style.Font.Style(), fsBold);
  EXPECT_EQ(group.AppliedStyle->Font.Style(), fsBold);

  // A second look takes back what the first one set and keeps the rest.
  group.Style->Font.SetStyle(0);
  group.Style->BgColor = 0x00FFFF;
  group.Apply();
  EXPECT_EQ(grid.obtained, 1);
  EXPECT_EQ(italic->style.Font.Style(), fsItalic);
  EXPECT_EQ(italic->style.BgColor, 0x00FFFFu);
  EXPECT_EQ(made->style.Font.Style(), 0);
  EXPECT_EQ(made->style.BgColor, 0x00FFFFu);
  EXPECT_TRUE(group.AppliedStyle->SameAs(group.Style.get(), 100));
}

TEST_F(FastGroupApplyTest, DefaultLookMakesNoNewRanges) {
  TFastGroup group(grid, TRect{1, 1, 2, 2});
  group.Style = grid.CreateStyle();
  group.Apply();
  EXPECT_EQ(grid.obtained, 0);
  EXPECT_EQ(RangeAt(1, 2), nullptr);
  // existing ranges keep their own looks
  EXPECT_EQ(italic->style.Font.Style(), fsItalic);
}

}  // namespace
}  // namespace tarq
