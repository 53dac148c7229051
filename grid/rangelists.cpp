// Ranges found through the row lists that hold them.
#include "grid/rangelists.h"

#include <algorithm>

#include "grid/cellrect.h"
#include "grid/dimension.h"
#include "grid/gridxmlhost.h"
#include "grid/rangebase.h"

namespace tarq {

namespace {

// Calls visit for each row of rect that the grid has, with its ranges.
template <class Visit>
void ForEachRowOf(IFastGridXMLHost& grid, const TRect& rect, Visit visit) {
  const int last = std::min(rect.Bottom, grid.GetMaxRow());
  for (int row = std::max(rect.Top, 1); row <= last; ++row) visit(row, grid.RowAt(row)->Ranges);
}

}  // namespace

TRect ExpandToRanges(IFastGridXMLHost& grid, const TRect& rect) {
  TRect result = rect;
  for (;;) {
    TRect grown = result;
    ForEachRowOf(grid, result, [&](int, const std::vector<TFastRangeBase*>& ranges) {
      for (const TFastRangeBase* range : ranges)
        if (range->Rect.Left <= result.Right && range->Rect.Right >= result.Left)
          grown = UnionRect(grown, range->Rect);
    });
    if (grown == result) return result;
    result = grown;
  }
}

std::vector<TFastRangeBase*> RangesWithin(IFastGridXMLHost& grid, const TRect& rect) {
  std::vector<TFastRangeBase*> found;
  const int first = std::max(rect.Top, 1);
  ForEachRowOf(grid, rect, [&](int row, const std::vector<TFastRangeBase*>& ranges) {
    for (TFastRangeBase* range : ranges)
      // A range is listed in every row it covers: it is taken in the first
      // of them that the rectangle holds.
      if (std::max(range->Rect.Top, first) == row && range->Rect.Left >= rect.Left &&
          range->Rect.Right <= rect.Right)
        found.push_back(range);
  });
  return found;
}

}  // namespace tarq
