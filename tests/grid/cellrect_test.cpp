// Routines on the grid's inclusive rectangles.
#include "grid/cellrect.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

TEST(CellRectTest, NormaliseClampUnionIntersect) {
  EXPECT_EQ(NormalizeRect(TRect{5, 6, 1, 2}), (TRect{1, 2, 5, 6}));
  const TRect grid{1, 1, 10, 20};
  EXPECT_EQ(ClampPoint(TPoint{0, 50}, grid), (TPoint{1, 20}));
  EXPECT_EQ(ClampPoint(TPoint{5, 5}, grid), (TPoint{5, 5}));
  // An empty grid leaves its top-left.
  EXPECT_EQ(ClampPoint(TPoint{5, 5}, TRect{1, 1, 0, 0}), (TPoint{1, 1}));
  EXPECT_EQ(ClampRect(TRect{-3, 4, 30, 40}, grid), (TRect{1, 4, 10, 20}));
  EXPECT_EQ(UnionRect(TRect{1, 5, 2, 6}, TRect{4, 1, 5, 2}), (TRect{1, 1, 5, 6}));
  EXPECT_EQ(InflateRect(TRect{3, 3, 4, 4}, 2), (TRect{1, 1, 6, 6}));

  TRect common{9, 9, 9, 9};
  EXPECT_TRUE(IntersectRect(TRect{1, 1, 5, 5}, TRect{3, 4, 8, 8}, common));
  EXPECT_EQ(common, (TRect{3, 4, 5, 5}));
  EXPECT_FALSE(IntersectRect(TRect{1, 1, 2, 2}, TRect{3, 1, 4, 2}, common));
  EXPECT_EQ(common, (TRect{}));
  // Both ends belong to a rectangle: a shared corner cell meets.
  EXPECT_TRUE(RectsIntersect(TRect{1, 1, 2, 2}, TRect{2, 2, 3, 3}));
  EXPECT_FALSE(RectsIntersect(TRect{1, 1, 2, 2}, TRect{3, 3, 4, 4}));
  EXPECT_TRUE(PointInRect(TPoint{2, 2}, TRect{1, 1, 2, 2}));
}

TEST(CellRectTest, RectDifferenceBuildsTheStripsFromProbePoints) {
  const struct {
    TRect a, b;
    TRectParts parts;
  } cases[] = {
      // Apart: the two rectangles themselves.
      {{1, 1, 2, 2}, {5, 5, 6, 6}, {{{1, 1, 2, 2}, {5, 5, 6, 6}, {}, {}}}},
      // Widened to the right: the right strip is the new part; the others
      // lie on the shared edges.
      {{0, 0, 10, 10}, {0, 0, 20, 10}, {{{0, 0, 0, 10}, {0, 0, 20, 0}, {10, 0, 20, 10}, {0, 10, 10, 10}}}},
      // Equal: the four edges.
      {{2, 2, 5, 5}, {2, 2, 5, 5}, {{{2, 2, 2, 5}, {2, 2, 5, 2}, {5, 2, 5, 5}, {2, 5, 5, 5}}}},
      // Crossing: a left strip from its second probe, the top strip of b.
      {{0, 5, 10, 10}, {5, 0, 15, 10}, {{{0, 5, 5, 10}, {5, 0, 15, 5}, {10, 5, 15, 10}, {0, 10, 10, 10}}}},
  };
  for (const auto& c : cases) {
    TRectParts parts;
    RectDifference(c.a, c.b, parts);
    for (size_t n = 0; n < parts.size(); ++n)
      EXPECT_EQ(parts[n], c.parts[n]) << "a " << c.a.Left << "," << c.a.Top << " part " << n;
  }
  TPixelRectParts pixels;
  RectDifference(TPixelRect{0, 0, 10, 10}, TPixelRect{0, 0, 20, 10}, pixels);
  EXPECT_EQ(pixels[2], (TPixelRect{10, 0, 20, 10}));
}

}  // namespace
}  // namespace tarq
