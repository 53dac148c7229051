// Outline groups.
#include "grid/group.h"

#include "grid/cellmodelhost.h"
#include "grid/rangebase.h"

namespace tarq {

TFastGroup::TFastGroup(IFastCellModelHost& grid, const TRect& area)
    : Grid(&grid), Area(area), AppliedStyle(grid.CreateStyle()) {
  grid.AddGroup(*this);
}

TFastGroup::~TFastGroup() { Grid->RemoveGroup(*this); }

void TFastGroup::Apply() {
  if (!Style) return;
  // The undo record covering the whole area is logged before any range changes.
  Grid->LogUndo(Area, "PR", Area);
  const bool isDefault = Style->SameAs(&Grid->GetDefaultStyle(), 100);
  for (int col = Area.Left; col <= Area.Right; ++col) {
    for (int row = Area.Top; row <= Area.Bottom; ++row) {
      TRect merged;
      // A merged cell is looked up by its block's top-left corner, so each cell of the block
      // reaches that same range.
      Grid->GetMergedRect(TPoint{col, row}, merged);
      TFastRangeBase* range = Grid->FindRange(TPoint{merged.Left, merged.Top}, true);
      // A bare cell gets a one-cell range only when the style differs from the grid's default.
      if (!range && !isDefault) range = Grid->ObtainRange(TRect{col, row, col, row});
      if (range) range->GetOwnStyle()->AssignDiff(*Style, AppliedStyle.get());
    }
  }
  AppliedStyle->AssignDiff(*Style, nullptr);
  Grid->InvalidateCells(Area, true);
}

}  // namespace tarq
