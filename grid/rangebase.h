// What rows and outline groups need of a cell range: the rectangle of cells
// it covers and a style of its own to change. Cell ranges derive from it;
// a row lists every range that covers it.
#pragma once

#include "grid/rect.h"

namespace tarq {

class TFastStyle;

class TFastRangeBase {
 public:
  virtual ~TFastRangeBase() = default;

  // A style of this range that may be changed: a private copy when the
  // range still uses a shared one.
  virtual TFastStyle* GetOwnStyle() = 0;

  // Left column, top row, right column, bottom row; from 1, inclusive.
  TRect Rect;
};

}  // namespace tarq
