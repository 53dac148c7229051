#include <gtest/gtest.h>

#include "printing/pagesetup.h"

namespace tarq {
namespace {

TEST(PageSetupTest, EdgesAndFirstPageTexts) {
  // 6.35 mm at 1200 dots per inch is 300 dots.
  EXPECT_EQ(EdgeToMM(300, 1200), 6);
  EXPECT_EQ(EdgeToMM(0, 600), 0);
  EXPECT_EQ(FirstPageFromText("3"), 3);
  EXPECT_EQ(FirstPageFromText("три"), 1);
  EXPECT_EQ(FirstPageFromText(""), 1);
  EXPECT_EQ(FirstPageFromText("4a"), 1);
}

TEST(PageSetupTest, SketchFollowsTheMargins) {
  const TPixelRect bevel{0, 0, 181, 168};
  TPageSetup setup;  // 20, 5, 5, 5
  const auto single = PageSketch(bevel, setup);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].Page, (TPixelRect{41, 16, 139, 152}));
  // 20 mm of 105 is 19 of 98 pixels; 25 mm take 23; 5 mm of 148 take 5 of 136.
  EXPECT_EQ(single[0].Text, (TPixelRect{60, 21, 135, 21 + 136 - 9}));
  ASSERT_GE(single[0].Lines.size(), 6u);
  // Four lines 5 apart, then 10 to the next paragraph.
  EXPECT_EQ(single[0].Lines[3].Top - single[0].Lines[0].Top, 15);
  EXPECT_EQ(single[0].Lines[4].Top - single[0].Lines[3].Top, 10);
  EXPECT_LT(single[0].Lines.back().Top, single[0].Text.Bottom);

  setup.Mirror = true;
  const auto facing = PageSketch(bevel, setup);
  ASSERT_EQ(facing.size(), 2u);
  // The wide margin is outside: left on the left page, right on the right.
  EXPECT_EQ(facing[0].Text.Left - facing[0].Page.Left, 12);
  EXPECT_EQ(facing[0].Page.Right - facing[0].Text.Right, 3);
  EXPECT_EQ(facing[1].Text.Left - facing[1].Page.Left, 3);
  EXPECT_EQ(facing[1].Page.Right - facing[1].Text.Right, 12);

  // Margins wider than the page leave no lines.
  setup = TPageSetup{60, 5, 60, 5};
  EXPECT_TRUE(PageSketch(bevel, setup)[0].Lines.empty());
}

}  // namespace
}  // namespace tarq
