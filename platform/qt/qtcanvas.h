// The canvas on QPainter: screens, images, PDF and printers. Windows colour
// values become Qt colours here and nowhere else; the world transform
// becomes the painter's transform; lines, dots and clip regions are set in
// device pixels as the device context sets them.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>

#include "platform/canvas.h"

namespace tarq {

class TQtCanvas : public TCanvas {
 public:
  // Draws with painter, which must stay active while the canvas lives.
  explicit TQtCanvas(QPainter& painter);

  void SetFont(const TCanvasFont& font) override;
  const TCanvasFont& GetFont() const override { return font_; }
  void SetBrushColor(uint32_t color) override;
  void SetBrushStyle(TBrushStyle style) override { brushStyle_ = style; }
  void FillRect(const TPixelRect& rect) override;
  void SetPixel(int x, int y, uint32_t color) override;
  int TextWidth(std::string_view text) const override;
  int TextHeight(std::string_view text) const override;
  void TextOut(int x, int y, std::string_view text, const TPixelRect* clip) override;

  void SetPen(const TCanvasPen& pen) override { pen_ = pen; }
  const TCanvasPen& GetPen() const override { return pen_; }
  void MoveTo(int x, int y) override { penPos_ = {x, y}; }
  void LineTo(int x, int y) override;
  void Rectangle(const TPixelRect& rect) override;
  void PolyPolyline(std::span<const TPixelPoint> points, std::span<const int> counts) override;

  void SetWorldTransform(const TXForm& transform) override;
  const TXForm& GetWorldTransform() const override { return transform_; }
  void SelectClipRegion(const TClipRegion* region) override;
  const TClipRegion* GetClipRegion() const override { return hasRegion_ ? &region_ : nullptr; }

  // The Qt font a canvas font selects: the family by name (fontconfig
  // supplies metric-compatible stand-ins), the size in pixels.
  static QFont RealiseFont(const TCanvasFont& font);
  static QColor ToQColor(uint32_t color);

 private:
  // Draws one open polyline of device points without its last pixel.
  void DeviceLine(const QPolygonF& points, const QPen& pen);
  QPen DevicePen() const;

  QPainter& painter_;
  TCanvasFont font_;
  QFont qfont_;
  uint32_t brushColor_ = 0xFFFFFF;
  TBrushStyle brushStyle_ = bsSolid;
  TCanvasPen pen_;
  TPixelPoint penPos_;
  TXForm transform_;
  TClipRegion region_;
  bool hasRegion_ = false;
};

// The image and painter under a TQtImageCanvas; a base of its own so that
// both exist before the canvas takes the painter.
class TQtImageSurface {
 protected:
  TQtImageSurface(int width, int height);

  QImage surfaceImage_;
  QPainter surfacePainter_;
};

// A canvas on an image of its own, white at the start: for pictures, and
// for measuring text on any thread.
class TQtImageCanvas : private TQtImageSurface, public TQtCanvas {
 public:
  TQtImageCanvas(int width, int height) : TQtImageSurface(width, height), TQtCanvas(surfacePainter_) {}

  // A copy of the picture so far.
  QImage Image() const { return surfaceImage_.copy(); }
};

}  // namespace tarq
