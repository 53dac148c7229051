// Text laid out in a rectangle the way the Windows DrawText routine lays it
// out, on any canvas: line breaks, word breaks, alignment, ellipsis and
// clipping. Prefix characters are never interpreted: an "&" is drawn as it
// stands.
#pragma once

#include <string_view>

#include "platform/canvas.h"
#include "platform/pixelrect.h"

namespace tarq {

// Layout flags, with the values the stored forms and cell code use.
enum : unsigned {
  DT_LEFT = 0x0,
  DT_CENTER = 0x1,
  DT_RIGHT = 0x2,
  DT_VCENTER = 0x4,  // single line only
  DT_BOTTOM = 0x8,   // single line only
  DT_WORDBREAK = 0x10,
  DT_SINGLELINE = 0x20,
  DT_NOCLIP = 0x100,
  DT_EXPANDTABS = 0x200,  // accepted; tabs are drawn as they stand
  DT_CALCRECT = 0x400,    // measures only: nothing is drawn
  DT_NOPREFIX = 0x800,    // always in effect
  // Breaks a word wider than the rectangle between characters, and leaves
  // out a last line that would show only in part (the first line always
  // shows).
  DT_EDITCONTROL = 0x2000,
  // A line too wide for the rectangle ends in "..."; with DT_EDITCONTROL the
  // last line shown does too when lines were left out below it.
  DT_END_ELLIPSIS = 0x8000,
};

// Draws text in rect with flags in the canvas's current font; lines break at
// CR LF, CR and LF unless DT_SINGLELINE. Returns the height of the laid-out
// lines.
int DrawText(TCanvas& canvas, std::string_view text, const TPixelRect& rect, unsigned flags);

}  // namespace tarq
