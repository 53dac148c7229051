// A font of the grid's model.
#include "grid/font.h"

#include "grid/screenppi.h"
#include "platform/sysutils.h"

namespace tarq {

// The resolution starts as the screen's, so Size and SetSize convert at the screen's pixels per
// inch until SetPixelsPerInch replaces it.
TFont::TFont() : pixelsPerInch_(ScreenPixelsPerInch()) {}

void TFont::Changed() {
  if (FontAdapter) FontAdapter->Changed();
}

void TFont::SetName(std::string_view name) {
  if (name_ == name) return;
  name_ = std::string(name);
  Changed();
}

void TFont::SetHeight(int height) {
  if (height_ == height) return;
  height_ = height;
  Changed();
}

// A negative height holds em pixels, so the sign flips: height -16 at 96 ppi gives -MulDiv(-16,
// 72, 96) = 12 points.
int TFont::Size() const { return -MulDiv(height_, 72, pixelsPerInch_); }

// Goes through SetHeight, so a size that yields the same height notifies nothing; size 12 at 96
// ppi gives height -16.
void TFont::SetSize(int size) { SetHeight(-MulDiv(size, pixelsPerInch_, 72)); }

void TFont::SetColor(TColor color) {
  if (color_ == color) return;
  color_ = color;
  Changed();
}

void TFont::SetCharset(uint8_t charset) {
  if (charset_ == charset) return;
  charset_ = charset;
  Changed();
}

void TFont::SetPitch(uint8_t pitch) {
  if (pitch_ == pitch) return;
  pitch_ = pitch;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style_ == style) return;
  style_ = style;
  Changed();
}

void TFont::SetPixelsPerInch(int ppi) {
  if (pixelsPerInch_ == ppi) return;
  pixelsPerInch_ = ppi;
  Changed();
}

}  // namespace tarq
