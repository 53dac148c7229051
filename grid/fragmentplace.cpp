// Placement of a grid document.
#include "grid/fragmentplace.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/xmlattrs.h"
#include "platform/sysutils.h"
#include "platform/xmlerror.h"

namespace tarq {

namespace {

// First and last number of one axis, in 64 bits so that hostile values
// cannot wrap around before they are checked.
struct TSpan {
  int64_t First;
  int64_t Last;
};

TSpan PlaceAxis(const IXMLAttrs& root, const char* fromName, const char* toName, int at,
                int count) {
  const int64_t from = root.GetInteger(fromName, 1);
  const int64_t to = root.GetInteger(toName, count);
  const int64_t first = at >= 0 ? at : from;
  return TSpan{first, to + first - from};
}

void CheckAxis(int64_t first, int64_t last, int64_t limit, const char* what) {
  if (first < 1 || last < first - 1 || last > limit)
    throw EXmlError("The grid document places its " + std::string(what) + " " +
                    IntToStr(first) + " to " + IntToStr(last) + " outside 1 to " +
                    IntToStr(limit));
}

}  // namespace

TFragmentPlacement PlaceFragment(const IXMLAttrs& root, TPoint cell, TPoint gridSize) {
  TSpan cols = PlaceAxis(root, "from_col", "to_col", cell.X, gridSize.X);
  TSpan rows = PlaceAxis(root, "from_row", "to_row", cell.Y, gridSize.Y);
  TFragmentPlacement place;
  place.Whole = cell.X == 0 && cell.Y == 0;
  if (place.Whole) {
    cols = TSpan{1, cols.Last - cols.First + 1};
    rows = TSpan{1, rows.Last - rows.First + 1};
  }
  CheckAxis(cols.First, cols.Last, kMaxGridCols, "columns");
  CheckAxis(rows.First, rows.Last, kMaxGridRows, "rows");
  place.Offset = TPoint{static_cast<int>(cols.First), static_cast<int>(rows.First)};
  place.Loaded = TRect{place.Offset.X, place.Offset.Y, static_cast<int>(cols.Last),
                       static_cast<int>(rows.Last)};
  place.GridSize = place.Whole ? TPoint{place.Loaded.Right, place.Loaded.Bottom}
                               : TPoint{std::max(gridSize.X, place.Loaded.Right),
                                        std::max(gridSize.Y, place.Loaded.Bottom)};
  return place;
}

}  // namespace tarq
