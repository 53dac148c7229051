// Ranges found through the row lists that hold them. The grid keeps no other
// index of its ranges, so these walk the rows of a rectangle and the ranges
// listed there: their work grows with the rows asked about and the ranges in
// them, never with the number of cells.
#pragma once

#include <vector>

#include "grid/rect.h"

namespace tarq {

class IFastGridXMLHost;
class TFastRangeBase;

// The smallest rectangle holding rect that cuts no range: every range that
// meets it is taken in, again and again while it grows (chains of
// overlapping ranges). Parts of rect outside the grid stay as they are.
TRect ExpandToRanges(IFastGridXMLHost& grid, const TRect& rect);

// Every range listed in rect's rows whose columns lie within rect's, once
// each: in the order of the rows, and in list order within a row.
std::vector<TFastRangeBase*> RangesWithin(IFastGridXMLHost& grid, const TRect& rect);

}  // namespace tarq
