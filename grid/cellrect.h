// Routines on the grid's inclusive rectangles (both ends belong to the
// rectangle): normalising, clamping, union and intersection, and the split
// of two overlapping rectangles into the strips that only one of them
// covers, which minimal repaints are made of.
#pragma once

#include <array>

#include "grid/rect.h"
#include "platform/pixelrect.h"

namespace tarq {

// Left <= Right and Top <= Bottom, the ends swapped where needed.
TRect NormalizeRect(const TRect& rect);
// point moved into bounds (onto bounds' top-left when bounds is empty).
TPoint ClampPoint(TPoint point, const TRect& bounds);
// Both corners of rect clamped into bounds.
TRect ClampRect(const TRect& rect, const TRect& bounds);
// The smallest rectangle holding both.
TRect UnionRect(const TRect& a, const TRect& b);
// The common part of a and b; (0, 0, 0, 0) and false when they share no
// cell.
bool IntersectRect(const TRect& a, const TRect& b, TRect& common);
bool RectsIntersect(const TRect& a, const TRect& b);
bool PointInRect(TPoint point, const TRect& rect);
// Grown by n on every side (shrunk for a negative n).
TRect InflateRect(const TRect& rect, int n);

// The strips of the union of a and b that lie outside their intersection:
// left, top, right and bottom, each built from three probe points that
// count when a or b holds them; a part none of whose probes count stays
// (0, 0, 0, 0). When a and b do not meet, part 0 is a and part 1 is b.
// The strips share their inner edge with the intersection.
using TRectParts = std::array<TRect, 4>;
void RectDifference(const TRect& a, const TRect& b, TRectParts& parts);
// The same on pixel rectangles, their corners taken as they stand.
using TPixelRectParts = std::array<TPixelRect, 4>;
void RectDifference(const TPixelRect& a, const TPixelRect& b, TPixelRectParts& parts);

}  // namespace tarq
