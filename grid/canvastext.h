// Cell text on a canvas: the canvas form of a style's font, and a canvas
// seen as the text measurer that word wrap works with.
#pragma once

#include <string_view>

#include "core/textmeasurer.h"
#include "grid/font.h"
#include "platform/canvas.h"

namespace tarq {

// font as a canvas selects it, level (no escapement).
TCanvasFont CanvasFont(const TFont& font);

// Measures in the canvas's current font. Borrows the canvas.
class TCanvasMeasurer : public ITextMeasurer {
 public:
  explicit TCanvasMeasurer(const TCanvas& canvas) : canvas_(canvas) {}

  int TextWidth(std::string_view text) const override { return canvas_.TextWidth(text); }
  int TextHeight(std::string_view text) const override { return canvas_.TextHeight(text); }

 private:
  const TCanvas& canvas_;
};

}  // namespace tarq
