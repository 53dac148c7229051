#include "platform/qt/qtcanvas.h"

#include <QFontMetricsF>
#include <QRegion>
#include <QTransform>
#include <QVector>
#include <cmath>

namespace tarq {

namespace {

// Windows draws text at this em height when a font gives none.
constexpr int kDefaultEmHeight = 13;

QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QRectF ToQRectF(const TPixelRect& r) { return QRectF(r.Left, r.Top, r.Width(), r.Height()); }

QTransform ToQTransform(const TXForm& t) { return QTransform(t.M11, t.M12, t.M21, t.M22, t.Dx, t.Dy); }

// Dash patterns of the device context's pens, in pen widths.
QVector<qreal> DashPattern(TPenStyle style) {
  switch (style) {
    case psDash:
      return {18, 6};
    case psDot:
      return {3, 3};
    case psDashDot:
      return {9, 6, 3, 6};
    case psDashDotDot:
      return {9, 3, 3, 3, 3, 3};
    default:
      return {};
  }
}

}  // namespace

TQtCanvas::TQtCanvas(QPainter& painter) : painter_(painter), qfont_(RealiseFont(font_)) {
  // The device context draws without smoothing; text keeps its own.
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setRenderHint(QPainter::TextAntialiasing, true);
  transform_ = TXForm{};
  painter_.setWorldTransform(ToQTransform(transform_));
}

QColor TQtCanvas::ToQColor(uint32_t color) {
  const uint32_t rgb = ColorToRGB(color);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

QFont TQtCanvas::RealiseFont(const TCanvasFont& font) {
  QFont result(font.Name.empty() ? QStringLiteral("Times New Roman") : QString::fromStdString(font.Name));
  // Metrics must scale with the size, from screen pixels to page units.
  result.setHintingPreference(QFont::PreferNoHinting);
  result.setBold(font.Style & 1);
  result.setItalic(font.Style & 2);
  result.setUnderline(font.Style & 4);
  result.setStrikeOut(font.Style & 8);
  if (font.Height < 0) {
    result.setPixelSize(-font.Height);
  } else if (font.Height == 0) {
    result.setPixelSize(kDefaultEmHeight);
  } else {
    // A positive height is the cell height: ascent plus descent.
    result.setPixelSize(100);
    const QFontMetricsF metrics(result);
    const qreal cell = metrics.ascent() + metrics.descent();
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(font.Height * 100 / cell))));
  }
  return result;
}

void TQtCanvas::SetFont(const TCanvasFont& font) {
  font_ = font;
  qfont_ = RealiseFont(font);
}

void TQtCanvas::SetBrushColor(uint32_t color) {
  brushColor_ = color;
  brushStyle_ = bsSolid;
}

void TQtCanvas::FillRect(const TPixelRect& rect) {
  if (brushStyle_ == bsClear || rect.IsEmpty()) return;
  painter_.fillRect(ToQRectF(rect), ToQColor(brushColor_));
}

void TQtCanvas::SetPixel(int x, int y, uint32_t color) {
  // One device pixel, whatever the zoom.
  const QPointF at = ToQTransform(transform_).map(QPointF(x, y));
  painter_.save();
  painter_.resetTransform();
  painter_.fillRect(QRectF(std::floor(at.x() + 0.5), std::floor(at.y() + 0.5), 1, 1), ToQColor(color));
  painter_.restore();
}

int TQtCanvas::TextWidth(std::string_view text) const {
  return static_cast<int>(std::lround(QFontMetricsF(qfont_).horizontalAdvance(ToQString(text))));
}

int TQtCanvas::TextHeight(std::string_view) const {
  const QFontMetricsF metrics(qfont_);
  return static_cast<int>(std::lround(metrics.ascent() + metrics.descent()));
}

void TQtCanvas::TextOut(int x, int y, std::string_view text, const TPixelRect* clip) {
  const QString s = ToQString(text);
  painter_.save();
  if (clip) {
    painter_.setClipRect(ToQRectF(*clip), painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  }
  painter_.translate(x, y);
  // Escapement turns counter-clockwise; y grows downwards here.
  if (font_.Escapement != 0) painter_.rotate(-font_.Escapement / 10.0);
  painter_.setFont(qfont_);
  const QFontMetricsF metrics(qfont_);
  if (brushStyle_ == bsSolid)
    painter_.fillRect(QRectF(0, 0, metrics.horizontalAdvance(s), metrics.ascent() + metrics.descent()),
                      ToQColor(brushColor_));
  painter_.setPen(ToQColor(font_.Color));
  painter_.drawText(QPointF(0, metrics.ascent()), s);
  painter_.restore();
}

QPen TQtCanvas::DevicePen() const {
  if (pen_.Style == psClear) return QPen(Qt::NoPen);
  // The width is logical: it grows with the zoom.
  const QTransform t = ToQTransform(transform_);
  const qreal scale = std::sqrt(std::abs(t.determinant()));
  const qreal width = std::max<qreal>(1, std::round(pen_.Width * scale));
  QPen pen(ToQColor(pen_.Color), width);
  pen.setCapStyle(width > 1 ? Qt::RoundCap : Qt::FlatCap);
  pen.setJoinStyle(Qt::RoundJoin);
  const QVector<qreal> pattern = DashPattern(pen_.Style);
  if (!pattern.isEmpty()) {
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern(pattern);
  }
  return pen;
}

void TQtCanvas::DeviceLine(const QPolygonF& points, const QPen& pen) {
  if (points.size() < 2 || pen.style() == Qt::NoPen) return;
  // Qt's aliased lines already leave out their last pixel, as the device
  // context does.
  painter_.setPen(pen);
  painter_.setBrush(Qt::NoBrush);
  painter_.drawPolyline(points);
}

void TQtCanvas::LineTo(int x, int y) {
  const QTransform t = ToQTransform(transform_);
  const QPolygonF line{t.map(QPointF(penPos_.X, penPos_.Y)), t.map(QPointF(x, y))};
  penPos_ = {x, y};
  painter_.save();
  painter_.resetTransform();
  DeviceLine(line, DevicePen());
  painter_.restore();
}

void TQtCanvas::PolyPolyline(std::span<const TPixelPoint> points, std::span<const int> counts) {
  const QTransform t = ToQTransform(transform_);
  const QPen pen = DevicePen();
  painter_.save();
  painter_.resetTransform();
  size_t at = 0;
  for (int count : counts) {
    if (count < 0 || at + static_cast<size_t>(count) > points.size()) break;
    QPolygonF line;
    for (int i = 0; i < count; ++i, ++at) line << t.map(QPointF(points[at].X, points[at].Y));
    DeviceLine(line, pen);
  }
  painter_.restore();
}

void TQtCanvas::Rectangle(const TPixelRect& rect) {
  if (rect.IsEmpty()) return;
  FillRect(rect);
  // The outline runs on the rectangle's own pixels: right and bottom edges
  // one pixel in.
  const TPixelPoint corners[] = {{rect.Left, rect.Top},
                                 {rect.Right - 1, rect.Top},
                                 {rect.Right - 1, rect.Bottom - 1},
                                 {rect.Left, rect.Bottom - 1},
                                 {rect.Left, rect.Top}};
  const int counts[] = {5};
  PolyPolyline(corners, counts);
}

void TQtCanvas::SetWorldTransform(const TXForm& transform) {
  transform_ = transform;
  painter_.setWorldTransform(ToQTransform(transform));
}

void TQtCanvas::SelectClipRegion(const TClipRegion* region) {
  hasRegion_ = region != nullptr;
  region_ = region ? *region : TClipRegion{};
  if (!region) {
    painter_.setClipping(false);
    return;
  }
  QRegion device;
  for (const TPixelRect& r : *region)
    if (!r.IsEmpty()) device += QRect(r.Left, r.Top, r.Width(), r.Height());
  // The region is in device pixels: set it without the world transform.
  // Qt keeps a clip in device terms, so the transform may come back after.
  painter_.resetTransform();
  painter_.setClipRegion(device);
  painter_.setWorldTransform(ToQTransform(transform_));
}

TQtImageSurface::TQtImageSurface(int width, int height)
    : surfaceImage_(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied) {
  surfaceImage_.fill(Qt::white);
  surfacePainter_.begin(&surfaceImage_);
}

}  // namespace tarq
