// An area removed while other ranges share it passes on to its detached
// successor what its derived class holds, not only what TARange holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "grid/area.h"
#include "grid/dimension.h"
#include "grid/fastgrid.h"

namespace tarq {
namespace {

class TMarkedArea : public TARange {
 public:
  TMarkedArea(IFastRangeHost& grid, const TRect& rect, std::string mark)
      : TARange(grid, rect), Mark(std::move(mark)) {}

  std::string Mark;

 protected:
  TARange* CreateSuccessor(const TRect& rect) override { return new TMarkedArea(*Grid, rect, Mark); }
};

class TMarkingGrid : public TFastGrid {
 public:
  TFastRange* CreateRange(const TRect& rect, TFastRange* shareFrom) override {
    if (shareFrom) return TFastGrid::CreateRange(rect, shareFrom);
    return new TMarkedArea(*this, rect, "mark " + std::to_string(rect.Top));
  }
};

TEST(RangeRemoveTest, ASharedAreaKeepsItsDerivedFieldsWhenItsCellGoes) {
  TMarkingGrid grid;
  grid.SetMaxRow(20);
  auto* area = static_cast<TFastRange*>(grid.ObtainRange(TRect{1, 20, 2, 20}));
  area->SetText("value");
  TFastRange* sharer = grid.CreateRange(TRect{4, 3, 4, 3}, area);

  // The row that holds the area goes.
  grid.SetMaxRow(19);
  auto* successor = dynamic_cast<TMarkedArea*>(sharer->Area);
  ASSERT_NE(successor, nullptr);
  EXPECT_NE(sharer->Area, area);
  EXPECT_EQ(successor->Mark, "mark 20");
  EXPECT_EQ(sharer->GetText(), "");

  // And again when ranges are removed: the successor's successor.
  auto* second = static_cast<TFastRange*>(grid.ObtainRange(TRect{1, 5, 1, 5}));
  TFastRange* other = grid.CreateRange(TRect{6, 6, 6, 6}, second);
  grid.RemoveRanges(TRect{1, 5, 1, 5});
  auto* kept = dynamic_cast<TMarkedArea*>(other->Area);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Mark, "mark 5");
  EXPECT_EQ(grid.FindRange(TPoint{1, 5}, false), nullptr);
}

}  // namespace
}  // namespace tarq
