// The drawing surface that cells, grids and printed pages paint on. It keeps
// the shape of the Windows device context the program's drawing was designed
// for (a selected font, a brush, text set at a reference point), so the same
// calls can go to the screen, into page files or into a test recording.
// Colours are Windows colour values (0x00BBGGRR, or 0x80000000 | index for a
// system colour, which the surface resolves).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pixelrect.h"

namespace tarq {

// The font a canvas draws and measures text with.
struct TCanvasFont {
  std::string Name;
  // Negative: the em height in pixels; positive: the cell height; 0: the
  // surface's default size.
  int Height = 0;
  // Bold 1, italic 2, underline 4, strike-out 8.
  uint8_t Style = 0;
  uint32_t Color = 0;
  uint8_t Charset = 1;
  uint8_t Pitch = 0;
  // Angle of the baseline and of each glyph, in tenths of a degree counter-
  // clockwise; 900 sets text running upwards.
  int Escapement = 0;
  int Orientation = 0;

  friend bool operator==(const TCanvasFont&, const TCanvasFont&) = default;
};

enum TBrushStyle { bsSolid, bsClear };

class TCanvas {
 public:
  virtual ~TCanvas() = default;

  virtual void SetFont(const TCanvasFont& font) = 0;
  virtual const TCanvasFont& GetFont() const = 0;

  // A solid brush of color (a clear brush becomes solid, as the brush of the
  // forms' toolkit does).
  virtual void SetBrushColor(uint32_t color) = 0;
  // A clear brush fills nothing and leaves the background of text alone; a
  // solid one paints the background of text in the brush colour.
  virtual void SetBrushStyle(TBrushStyle style) = 0;

  // Fills rect with the brush.
  virtual void FillRect(const TPixelRect& rect) = 0;
  virtual void SetPixel(int x, int y, uint32_t color) = 0;

  // Advance width and line height of text (UTF-8) in the current font.
  // They must not depend on anything drawn before.
  virtual int TextWidth(std::string_view text) const = 0;
  virtual int TextHeight(std::string_view text) const = 0;

  // Sets text on one line with the top-left corner of its first character
  // cell at (x, y), turned about that point by the font's escapement; only
  // the part inside clip shows when clip is given.
  virtual void TextOut(int x, int y, std::string_view text, const TPixelRect* clip) = 0;

 protected:
  TCanvas() = default;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;
};

}  // namespace tarq
