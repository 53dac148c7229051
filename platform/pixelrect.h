// Rectangles of pixels on a drawing surface, as the Windows device context
// knows them: the left and top edges belong to the rectangle, the right and
// bottom edges do not, so a filled rectangle covers Width() x Height()
// pixels. Cell rectangles of a grid are a different type (both ends
// included, numbered from 1) and never convert to this one implicitly.
#pragma once

namespace tarq {

struct TPixelRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  // Covers no pixel.
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }

  friend bool operator==(const TPixelRect&, const TPixelRect&) = default;
};

}  // namespace tarq
