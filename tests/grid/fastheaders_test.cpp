#include "grid/fastheaders.h"

#include <vector>

#include <gtest/gtest.h>

namespace tarq {
namespace {

TEST(SortedListTest, KeepsDistinctValuesInOrderAndFindsNeighbours) {
  TSortedList list;
  for (int v : {30, 10, 20, 10, 40, 50}) list.Add(v);
  EXPECT_EQ(list.Values(), (std::vector<int>{10, 20, 30, 40, 50}));
  EXPECT_EQ(list.IndexOf(40), 3);
  EXPECT_EQ(list.IndexOf(35), -1);
  struct {
    int value, atLeast, atMost, above, below;
  } const cases[] = {
      {5, 0, -1, 0, -1},     // before all
      {10, 0, 0, 1, -1},     // on the first
      {25, 2, 1, 2, 1},      // between
      {50, 4, 4, -1, 3},     // on the last
      {99, -1, 4, -1, 4},    // after all
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list.FirstAtLeast(c.value), c.atLeast) << c.value;
    EXPECT_EQ(list.LastAtMost(c.value), c.atMost) << c.value;
    EXPECT_EQ(list.FirstAbove(c.value), c.above) << c.value;
    EXPECT_EQ(list.LastBelow(c.value), c.below) << c.value;
  }
  list.Remove(30);
  list.Remove(31);
  EXPECT_EQ(list.Values(), (std::vector<int>{10, 20, 40, 50}));
  EXPECT_EQ(list.Last(), 50);
}

std::vector<int> HeadersAt(const TFastHeaders& headers, int pos) {
  std::vector<int> list;
  headers.HeadersAt(pos, list);
  return list;
}

std::vector<int> FootersAt(const TFastHeaders& headers, int pos) {
  std::vector<int> list;
  headers.FootersAt(pos, list);
  return list;
}

TEST(FastHeadersTest, HeadersAreTheNearestRunPerLevelBelowTheLevelBefore) {
  TFastHeaders headers;
  for (int row : {2, 3, 7, 8}) headers.SetRowLevel(row, 1);
  for (int row : {1, 5, 12}) headers.SetRowLevel(row, 2);
  headers.SetRowLevel(6, 3);
  EXPECT_TRUE(HeadersAt(headers, 10).empty()) << "nothing without Track";

  headers.Track = true;
  struct {
    int pos;
    std::vector<int> rows;
  } const cases[] = {
      {1, {}},
      {3, {2}},          // the run below 3 is row 2 alone; row 1 of level 2 lies above it
      {4, {3, 2}},       // both level-1 rows; level 2's row 1 is above them
      {6, {3, 2, 5}},    // level 2 below level 1
      {7, {3, 2, 5, 6}},
      {10, {8, 7}},      // level 2's row 5 and level 3's row 6 are above row 8
      {20, {8, 7, 12}},
  };
  for (const auto& c : cases) EXPECT_EQ(HeadersAt(headers, c.pos), c.rows) << c.pos;
}

TEST(FastHeadersTest, FootersMirrorTheHeaders) {
  TFastHeaders headers;
  headers.Track = true;
  for (int row : {10, 11, 20}) headers.SetRowLevel(row, -1);
  headers.SetRowLevel(8, -2);
  headers.SetRowLevel(15, -2);
  EXPECT_EQ(FootersAt(headers, 5), (std::vector<int>{10, 11, 8}));
  EXPECT_EQ(FootersAt(headers, 9), (std::vector<int>{10, 11}));
  EXPECT_EQ(FootersAt(headers, 12), (std::vector<int>{20, 15}));
  EXPECT_TRUE(FootersAt(headers, 20).empty());
}

TEST(FastHeadersTest, LevelsMoveAndStayWithinTheLists) {
  TFastHeaders headers;
  headers.SetRowLevel(4, 1);
  headers.SetRowLevel(4, 3);
  EXPECT_EQ(headers.Level(1).Count(), 0);
  EXPECT_EQ(headers.Level(3).Values(), std::vector<int>{4});
  headers.SetRowLevel(4, 0);
  EXPECT_EQ(headers.Level(3).Count(), 0);
  // Levels read from a file are not checked; beyond 5 they count as 5.
  headers.SetRowLevel(6, 9);
  headers.SetRowLevel(7, -40);
  EXPECT_EQ(headers.Level(5).Values(), std::vector<int>{6});
  EXPECT_EQ(headers.Level(-5).Values(), std::vector<int>{7});
}

TEST(FastHeadersTest, InsertedAndDeletedRowsMoveTheMarks) {
  TFastHeaders headers;
  for (int row : {2, 5, 9}) headers.SetRowLevel(row, 1);
  headers.SetRowLevel(6, -1);
  headers.RowsInserted(5, 3);
  EXPECT_EQ(headers.Level(1).Values(), (std::vector<int>{2, 8, 12}));
  EXPECT_EQ(headers.Level(-1).Values(), std::vector<int>{9});

  // Deleting rows 8..10 takes the marks of rows 8 and 9 with them; row 12
  // becomes row 9. Nothing lands on row 7 or below.
  headers.RowsDeleted(8, 10);
  EXPECT_EQ(headers.Level(1).Values(), (std::vector<int>{2, 9}));
  EXPECT_EQ(headers.Level(-1).Count(), 0);
}

}  // namespace
}  // namespace tarq
