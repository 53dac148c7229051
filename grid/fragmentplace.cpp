// Placement of a grid document.
#include "grid/fragmentplace.h"

#include <algorithm>
#include <climits>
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

// The integer attribute, or nothing when it is absent or no number.
std::optional<int64_t> OptionalInteger(const IXMLAttrs& attrs, const char* name) {
  const int value = attrs.GetInteger(name, INT_MIN);
  if (value != INT_MIN || attrs.GetInteger(name, 0) == INT_MIN) return value;
  return std::nullopt;
}

// at: where the first cell lands (0 for a whole load, below 0 where saved);
// reach: how far the elements reach when to is missing (nothing: to the
// limit).
TSpan PlaceAxis(int64_t from, std::optional<int64_t> to, int at, bool whole,
                std::optional<int> reach, int64_t limit) {
  const int64_t first = whole ? 1 : at >= 0 ? at : from;
  if (to) return TSpan{first, *to - from + first};
  if (!reach) return TSpan{first, limit};
  return TSpan{first, first + (whole ? std::max(*reach, 1) : *reach) - 1};
}

void CheckAxis(const TSpan& span, int64_t limit, const char* what) {
  if (span.First < 1 || span.Last < span.First - 1 || span.Last > limit)
    throw EXmlError("The grid document places its " + std::string(what) + " " +
                    IntToStr(span.First) + " to " + IntToStr(span.Last) + " outside 1 to " +
                    IntToStr(limit));
}

}  // namespace

TFragmentSpan TFragmentSpan::Read(const IXMLAttrs& root) {
  TFragmentSpan span;
  span.FromCol = root.GetInteger("from_col", 1);
  span.FromRow = root.GetInteger("from_row", 1);
  span.ToCol = OptionalInteger(root, "to_col");
  span.ToRow = OptionalInteger(root, "to_row");
  return span;
}

TFragmentPlacement PlaceFragment(const TFragmentSpan& span, TPoint cell, TPoint gridSize,
                                 std::optional<TPoint> reach) {
  TFragmentPlacement place;
  place.Whole = cell.X == 0 && cell.Y == 0;
  const TSpan cols = PlaceAxis(span.FromCol, span.ToCol, cell.X, place.Whole,
                               reach ? std::optional<int>(reach->X) : std::nullopt, kMaxGridCols);
  const TSpan rows = PlaceAxis(span.FromRow, span.ToRow, cell.Y, place.Whole,
                               reach ? std::optional<int>(reach->Y) : std::nullopt, kMaxGridRows);
  CheckAxis(cols, kMaxGridCols, "columns");
  CheckAxis(rows, kMaxGridRows, "rows");
  place.Offset = TPoint{static_cast<int>(cols.First), static_cast<int>(rows.First)};
  place.Loaded = TRect{place.Offset.X, place.Offset.Y, static_cast<int>(cols.Last),
                       static_cast<int>(rows.Last)};
  place.GridSize = place.Whole ? TPoint{place.Loaded.Right, place.Loaded.Bottom}
                               : TPoint{std::max(gridSize.X, place.Loaded.Right),
                                        std::max(gridSize.Y, place.Loaded.Bottom)};
  return place;
}

}  // namespace tarq
