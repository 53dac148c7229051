// The drawing surface that cells, grids and printed pages paint on. It keeps
// the shape of the Windows device context the program's drawing was designed
// for (a selected font, brush and pen, text set at a reference point, lines,
// a world transform, clip regions in device pixels), so the same calls can
// go to the screen, into page files or into a test recording: every drawing
// call is one primitive that a page file can hold as one record.
// Colours are Windows colour values (0x00BBGGRR, or 0x80000000 | index for a
// system colour, which the surface resolves with ColorToRGB).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

enum TPenStyle {
  psSolid,
  psDash,
  psDot,
  psDashDot,
  psDashDotDot,
  psClear,
  // Solid; a shape's outline is drawn inside its bounds.
  psInsideFrame,
};

// Width is in logical units; a wide dashed pen keeps its dashes (a
// geometric pen, in the device context's terms).
struct TCanvasPen {
  uint32_t Color = 0;
  int Width = 1;
  TPenStyle Style = psSolid;

  friend bool operator==(const TCanvasPen&, const TCanvasPen&) = default;
};

struct TPixelPoint {
  int X = 0;
  int Y = 0;

  friend bool operator==(const TPixelPoint&, const TPixelPoint&) = default;
};

// The world transform from logical to device coordinates:
// x' = x * M11 + y * M21 + Dx, y' = x * M12 + y * M22 + Dy.
struct TXForm {
  double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;

  static TXForm Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  bool IsIdentity() const { return *this == TXForm{}; }
  friend bool operator==(const TXForm&, const TXForm&) = default;
};

// A clip region: the union of rectangles in device pixels.
using TClipRegion = std::vector<TPixelRect>;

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

  virtual void SetPen(const TCanvasPen& pen) = 0;
  virtual const TCanvasPen& GetPen() const = 0;
  // A line from the current position to (x, y), end point excluded, which
  // becomes the current position.
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  // rect outlined with the pen and filled with the brush.
  virtual void Rectangle(const TPixelRect& rect) = 0;
  // counts[i] consecutive points of points make the i-th open polyline.
  virtual void PolyPolyline(std::span<const TPixelPoint> points, std::span<const int> counts) = 0;

  // Identity until set; clip regions do not follow it.
  virtual void SetWorldTransform(const TXForm& transform) = 0;
  virtual const TXForm& GetWorldTransform() const = 0;

  // The drawing is confined to region (device pixels); nullptr removes the
  // clip region.
  virtual void SelectClipRegion(const TClipRegion* region) = 0;
  // The current clip region; nullptr when there is none.
  virtual const TClipRegion* GetClipRegion() const = 0;

  // The corners of rect put through the world transform, rounded, as a
  // rectangle (and back).
  TPixelRect WorldToDevice(const TPixelRect& rect) const;
  TPixelRect DeviceToWorld(const TPixelRect& rect) const;
  // Some pixel of the logical rect lies inside the clip region (every
  // non-empty rect has one when there is no region).
  bool RectVisible(const TPixelRect& rect) const;

 protected:
  TCanvas() = default;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;
};

// Selects a clip region for a scope and restores the one before when the
// scope ends, also when drawing throws.
class TCanvasClip {
 public:
  TCanvasClip(TCanvas& canvas, const TClipRegion& deviceRegion);
  ~TCanvasClip();
  TCanvasClip(const TCanvasClip&) = delete;
  TCanvasClip& operator=(const TCanvasClip&) = delete;

 private:
  TCanvas& canvas_;
  TClipRegion saved_;
  bool hadRegion_;
};

// The colour a Windows colour value draws with (0x00BBGGRR): a system colour
// from the standard Windows palette, any other value without its top byte.
uint32_t ColorToRGB(uint32_t color);

}  // namespace tarq
