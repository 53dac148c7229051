// The grid control: the automatic page breaks shown on screen.
#include <algorithm>

#include "grid/dimension.h"
#include "grid/fastgrid.h"
#include "grid/rangebase.h"

namespace tarq {

namespace {

// Room kept free at the foot of every page.
constexpr int kPageFootRoom = 10;

}  // namespace

int TFastGrid::PageUnitHeight(int row) {
  const TFastRow& r = GetRow(row);
  if (!r.GetVisible() || !r.GetPrint()) return 0;
  int last = row;
  for (const TFastRangeBase* range : r.Ranges) {
    // Counted with the range's top row: no break falls inside a range.
    if (range->Rect.Top < row) return 0;
    last = std::max(last, range->Rect.Bottom);
  }
  int height = 0;
  for (int n = row; n <= std::min(last, GetMaxRow()); ++n) height += GetPrintRowHeight(n);
  return height;
}

void TFastGrid::UpdatePageBreaks(int /*fromRow*/) {
  if (printing_ || IsUpdating() || pageHeight_ == 0) return;
  int pageSum = 0;
  // Height of the block of rows repeated at the top of every page.
  int blockHeight = 0;
  int blockLast = -1;
  for (int row = 1; row <= GetMaxRow(); ++row) {
    TFastRow& r = GetRow(row);
    const int kind = r.GetPrintHeaderKind();
    if (kind == 2) {
      blockHeight = 0;
      blockLast = -1;
    }
    const int unit = PageUnitHeight(row);
    if (kind == 1 && r.GetVisible() && r.GetPrint()) {
      blockHeight = blockLast == row - 1 ? blockHeight + unit : unit;
      blockLast = row;
    }
    if (r.PageBreak == pbManual || r.PageBreak == pbManualAlt) {
      pageSum = unit + blockHeight;
      continue;
    }
    pageSum += unit;
    if (pageSum + kPageFootRoom < pageHeight_) {
      r.PageBreak = pbNone;
    } else {
      r.PageBreak = pbAutomatic;
      pageSum = unit + blockHeight;
    }
  }
}

}  // namespace tarq
