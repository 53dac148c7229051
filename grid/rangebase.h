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
  // Frees the range as its grid drops it (with its row, or removed). Runs
  // while the object is still whole, unlike the destructor, so that a
  // derived range can pass on what its own class holds first.
  virtual void Remove() { delete this; }

  // Left column, top row, right column, bottom row; from 1, inclusive.
  TRect Rect;
};

}  // namespace tarq
