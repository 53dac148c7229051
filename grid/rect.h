// Points and rectangles of the grid: cells (column, row, numbered from 1,
// both ends of a rectangle included) and pixels, and the padding of a style.
#pragma once

namespace tarq {

struct TPoint {
  int X = 0;
  int Y = 0;

  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  friend bool operator==(const TRect&, const TRect&) = default;
};

// No cells at all: what a grid has selected while nothing is framed.
inline constexpr TRect kNoCells{0, 0, -1, -1};
// Whether rect holds no cell (an end before its start).
inline constexpr bool IsEmptyRect(const TRect& rect) { return rect.Right < rect.Left || rect.Bottom < rect.Top; }

}  // namespace tarq
