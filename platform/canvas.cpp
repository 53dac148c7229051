#include "platform/canvas.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarq {

namespace {

int Round(double v) { return static_cast<int>(std::lround(v)); }

// Bounds of rect's corners under x' = a*x + c*y + e, y' = b*x + d*y + f.
TPixelRect MapRect(const TPixelRect& r, double a, double b, double c, double d, double e, double f) {
  const std::array<TPixelPoint, 4> corners{
      TPixelPoint{r.Left, r.Top}, {r.Right, r.Top}, {r.Left, r.Bottom}, {r.Right, r.Bottom}};
  TPixelRect out;
  for (size_t i = 0; i < corners.size(); ++i) {
    const int x = Round(a * corners[i].X + c * corners[i].Y + e);
    const int y = Round(b * corners[i].X + d * corners[i].Y + f);
    if (i == 0) {
      out = {x, y, x, y};
      continue;
    }
    out.Left = std::min(out.Left, x);
    out.Top = std::min(out.Top, y);
    out.Right = std::max(out.Right, x);
    out.Bottom = std::max(out.Bottom, y);
  }
  return out;
}

}  // namespace

TPixelRect TCanvas::WorldToDevice(const TPixelRect& rect) const {
  const TXForm& t = GetWorldTransform();
  if (t.IsIdentity()) return rect;
  return MapRect(rect, t.M11, t.M12, t.M21, t.M22, t.Dx, t.Dy);
}

TPixelRect TCanvas::DeviceToWorld(const TPixelRect& rect) const {
  const TXForm& t = GetWorldTransform();
  const double det = t.M11 * t.M22 - t.M12 * t.M21;
  if (t.IsIdentity() || det == 0) return rect;
  const double a = t.M22 / det, b = -t.M12 / det, c = -t.M21 / det, d = t.M11 / det;
  return MapRect(rect, a, b, c, d, -(a * t.Dx + c * t.Dy), -(b * t.Dx + d * t.Dy));
}

bool TCanvas::RectVisible(const TPixelRect& rect) const {
  const TClipRegion* region = GetClipRegion();
  if (!region) return !rect.IsEmpty();
  const TPixelRect device = WorldToDevice(rect);
  return std::any_of(region->begin(), region->end(), [&](const TPixelRect& r) {
    return std::max(r.Left, device.Left) < std::min(r.Right, device.Right) &&
           std::max(r.Top, device.Top) < std::min(r.Bottom, device.Bottom);
  });
}

TCanvasClip::TCanvasClip(TCanvas& canvas, const TClipRegion& deviceRegion)
    : canvas_(canvas), hadRegion_(canvas.GetClipRegion() != nullptr) {
  if (hadRegion_) saved_ = *canvas.GetClipRegion();
  canvas_.SelectClipRegion(&deviceRegion);
}

TCanvasClip::~TCanvasClip() { canvas_.SelectClipRegion(hadRegion_ ? &saved_ : nullptr); }

namespace {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// The standard Windows palette of system colours, by index.
constexpr std::array<uint32_t, 31> kSystemColors{
    Rgb(200, 200, 200),  // scroll bar
    Rgb(0, 0, 0),        // desktop
    Rgb(153, 180, 209),  // active caption
    Rgb(191, 205, 219),  // inactive caption
    Rgb(240, 240, 240),  // menu
    Rgb(255, 255, 255),  // window
    Rgb(100, 100, 100),  // window frame
    Rgb(0, 0, 0),        // menu text
    Rgb(0, 0, 0),        // window text
    Rgb(0, 0, 0),        // caption text
    Rgb(180, 180, 180),  // active border
    Rgb(244, 247, 252),  // inactive border
    Rgb(171, 171, 171),  // application workspace
    Rgb(0, 120, 215),    // highlight
    Rgb(255, 255, 255),  // highlight text
    Rgb(240, 240, 240),  // button face
    Rgb(160, 160, 160),  // button shadow
    Rgb(109, 109, 109),  // gray text
    Rgb(0, 0, 0),        // button text
    Rgb(0, 0, 0),        // inactive caption text
    Rgb(255, 255, 255),  // button highlight
    Rgb(105, 105, 105),  // 3D dark shadow
    Rgb(227, 227, 227),  // 3D light
    Rgb(0, 0, 0),        // info text
    Rgb(255, 255, 225),  // info background
    Rgb(0, 0, 0),        // (no colour)
    Rgb(0, 102, 204),    // hot light
    Rgb(185, 209, 234),  // gradient active caption
    Rgb(215, 228, 242),  // gradient inactive caption
    Rgb(0, 120, 215),    // menu highlight
    Rgb(240, 240, 240),  // menu bar
};

}  // namespace

uint32_t ColorToRGB(uint32_t color) {
  if ((color & 0xFF000000) == 0x80000000) {
    const uint32_t index = color & 0xFF;
    return index < kSystemColors.size() ? kSystemColors[index] : 0;
  }
  return color & 0xFFFFFF;
}

}  // namespace tarq
