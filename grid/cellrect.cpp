// Routines on the grid's inclusive rectangles.
#include "grid/cellrect.h"

#include <algorithm>
#include <utility>

namespace tarq {

// Each axis is fixed on its own: (5, 2, 1, 8) becomes (1, 2, 5, 8).
TRect NormalizeRect(const TRect& rect) {
  TRect r = rect;
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  return r;
}

// With Left 2 and Right 6, X 9 becomes 6 and X -1 becomes 2. With an empty range, Left 6 and Right
// 2, X 9 becomes min(9, 2) = 2, then max(2, 6) = 6, which is Left.
TPoint ClampPoint(TPoint point, const TRect& bounds) {
  // Upper bound first, so that an empty bounds leaves its top-left.
  point.X = std::max(std::min(point.X, bounds.Right), bounds.Left);
  point.Y = std::max(std::min(point.Y, bounds.Bottom), bounds.Top);
  return point;
}

// The corners are clamped separately, so a rectangle wholly outside collapses onto the edge of
// bounds and is never empty. For example, (10, 0, 12, 3) in (0, 0, 5, 5) gives (5, 0, 5, 3).
TRect ClampRect(const TRect& rect, const TRect& bounds) {
  const TPoint topLeft = ClampPoint(TPoint{rect.Left, rect.Top}, bounds);
  const TPoint bottomRight = ClampPoint(TPoint{rect.Right, rect.Bottom}, bounds);
  return TRect{topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y};
}

TRect UnionRect(const TRect& a, const TRect& b) {
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom)};
}

// The ends are inclusive, so rectangles that share one column meet: (0, 0, 3, 3) and (3, 1, 5, 2)
// give (3, 1, 3, 2).
bool IntersectRect(const TRect& a, const TRect& b, TRect& common) {
  common = TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
  if (common.Left > common.Right || common.Top > common.Bottom) {
    common = TRect{};
    return false;
  }
  return true;
}

bool RectsIntersect(const TRect& a, const TRect& b) {
  return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

bool PointInRect(TPoint point, const TRect& rect) {
  return point.X >= rect.Left && point.X <= rect.Right && point.Y >= rect.Top && point.Y <= rect.Bottom;
}

// Nothing is normalised: shrinking a 3-wide rectangle by 2 leaves Left greater than Right.
TRect InflateRect(const TRect& rect, int n) {
  return TRect{rect.Left - n, rect.Top - n, rect.Right + n, rect.Bottom + n};
}

// For a = (0, 0, 4, 4) and b = (2, 2, 6, 6): the intersection is (2, 2, 4, 4) and the union is (0,
// 0, 6, 6). The parts come out as left (0, 0, 2, 4), top (2, 0, 4, 2), right (4, 2, 6, 6) and
// bottom (2, 4, 4, 6).
void RectDifference(const TRect& a, const TRect& b, TRectParts& parts) {
  parts.fill(TRect{});
  TRect i;
  if (!IntersectRect(a, b, i)) {
    parts[0] = a;
    parts[1] = b;
    return;
  }
  const TRect u = UnionRect(a, b);
  // Corners of the union that neither rectangle holds do not count.
  const auto counts = [&](TPoint p) { return PointInRect(p, a) || PointInRect(p, b); };
  // From p1 to p3 (or p2 when p3 does not count), else from p2 to p3.
  const auto build = [&](TPoint p1, TPoint p2, TPoint p3, TRect& part) {
    if (counts(p1)) {
      const TPoint end = counts(p3) ? p3 : p2;
      part = TRect{p1.X, p1.Y, end.X, end.Y};
    } else if (counts(p2)) {
      part = TRect{p2.X, p2.Y, p3.X, p3.Y};
    } else {
      return false;
    }
    return true;
  };
  // Each part that was built has its inner edge set to the matching edge of the intersection.
  if (build({u.Left, u.Top}, {u.Left, i.Top}, {u.Left, i.Bottom}, parts[0])) parts[0].Right = i.Left;
  if (build({i.Left, u.Top}, {i.Right, u.Top}, {u.Right, u.Top}, parts[1])) parts[1].Bottom = i.Top;
  if (build({u.Right, i.Top}, {u.Right, i.Bottom}, {u.Right, u.Bottom}, parts[2])) parts[2].Left = i.Right;
  if (build({u.Left, u.Bottom}, {i.Left, u.Bottom}, {i.Right, u.Bottom}, parts[3])) parts[3].Top = i.Bottom;
}

void RectDifference(const TPixelRect& a, const TPixelRect& b, TPixelRectParts& parts) {
  TRectParts cells;
  // The corners are converted to cell rectangles, so the inclusive probe tests apply to pixel
  // corners too.
  RectDifference(TRect{a.Left, a.Top, a.Right, a.Bottom}, TRect{b.Left, b.Top, b.Right, b.Bottom}, cells);
  for (size_t n = 0; n < parts.size(); ++n)
    parts[n] = TPixelRect{cells[n].Left, cells[n].Top, cells[n].Right, cells[n].Bottom};
}

}  // namespace tarq
