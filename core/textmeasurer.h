// How core code that lays out text learns the size of text in some font,
// without depending on a toolkit: the display layer implements it (on Qt font
// metrics), tests implement it with fixed advances.
#pragma once

#include <string_view>

namespace tarq {

// The measure of text set on one line in one font. Implementations must be
// safe to call from any thread (rows compute their automatic heights off the
// user-interface thread) and must not depend on a window or a screen.
class ITextMeasurer {
 public:
  virtual ~ITextMeasurer() = default;

  // Advance width of text (UTF-8) in pixels.
  virtual int TextWidth(std::string_view text) const = 0;
  // Height of one line holding text, in pixels.
  virtual int TextHeight(std::string_view text) const = 0;
};

}  // namespace tarq
