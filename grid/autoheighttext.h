// What measuring the automatic height of a range's value takes, read from
// the range on the user-interface thread, so that the measuring itself, the
// costly part, can run on any thread without reaching the grid.
#pragma once

#include <string>

#include "platform/canvas.h"

namespace tarq {

struct TAutoHeightText {
  // The display text, trimmed.
  std::string Text;
  TCanvasFont Font;
  // Pixels the text is wrapped at.
  int Width = 0;
  // Pixels added to the wrapped text's height (padding and frame).
  int Extra = 0;
  // The least height answered, whatever the text.
  int Minimum = 0;

  // The height in pixels, at most 600 (0 for an empty text) and at least
  // Minimum, measured on canvas (whose font it sets). The canvas must be one
  // the calling thread may use.
  int Measure(TCanvas& canvas) const;
};

}  // namespace tarq
