// A canvas for tests: it lists every drawing call and every selection of a
// pen, brush, font, transform or clip region as a line of text and measures
// text with fixed metrics derived from the font height, so layouts can be
// checked to the pixel without fonts installed.
#pragma once

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"
#include "platform/codepage.h"

namespace tarq {

class TRecordingCanvas : public TCanvas {
 public:
  // Each code point advances half the em height, a line is the em height
  // plus 3; a font of height 0 counts as 13 (Times New Roman 10).
  static int EmHeight(const TCanvasFont& font) { return font.Height == 0 ? 13 : std::abs(font.Height); }
  int Advance() const { return EmHeight(font_) / 2; }
  int LineHeight() const { return EmHeight(font_) + 3; }

  void SetFont(const TCanvasFont& font) override {
    font_ = font;
    calls.push_back("font " + font.Name + " " + std::to_string(font.Height) + " style " +
                    std::to_string(font.Style) + " color " + Hex(font.Color) + " esc " +
                    std::to_string(font.Escapement) + "/" + std::to_string(font.Orientation));
  }
  const TCanvasFont& GetFont() const override { return font_; }
  void SetBrushColor(uint32_t color) override {
    brushColor = color;
    brushClear = false;
    calls.push_back("brush " + Hex(color));
  }
  void SetBrushStyle(TBrushStyle style) override {
    brushClear = style == bsClear;
    calls.push_back(brushClear ? "brush clear" : "brush solid");
  }
  void FillRect(const TPixelRect& rect) override {
    calls.push_back("fill " + Text(rect) + (brushClear ? " clear" : " " + Hex(brushColor)));
  }
  void SetPixel(int x, int y, uint32_t color) override {
    calls.push_back("pixel " + std::to_string(x) + "," + std::to_string(y) + " " + Hex(color));
  }
  int TextWidth(std::string_view text) const override {
    return static_cast<int>(Utf8Length(text)) * Advance();
  }
  int TextHeight(std::string_view) const override { return LineHeight(); }
  void TextOut(int x, int y, std::string_view text, const TPixelRect* clip) override {
    calls.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " '" + std::string(text) +
                    "'" + (clip ? " clip " + Text(*clip) : std::string()));
  }

  void SetPen(const TCanvasPen& pen) override {
    pen_ = pen;
    static const char* const kStyles[] = {"solid", "dash", "dot", "dashdot", "dashdotdot", "clear", "insideframe"};
    calls.push_back("pen " + Hex(pen.Color) + " " + std::to_string(pen.Width) + " " + kStyles[pen.Style]);
  }
  const TCanvasPen& GetPen() const override { return pen_; }
  void MoveTo(int x, int y) override { penPos = {x, y}; }
  void LineTo(int x, int y) override {
    calls.push_back("line " + Text(penPos) + " " + Text(TPixelPoint{x, y}));
    penPos = {x, y};
  }
  void Rectangle(const TPixelRect& rect) override { calls.push_back("rectangle " + Text(rect)); }
  // "polyline a,b c,d; e,f g,h" for two polylines of two points.
  void PolyPolyline(std::span<const TPixelPoint> points, std::span<const int> counts) override {
    std::string call = "polyline";
    size_t at = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
      if (i > 0) call += ";";
      for (int n = 0; n < counts[i]; ++n) call += " " + Text(points[at++]);
    }
    calls.push_back(call);
  }
  void SetWorldTransform(const TXForm& transform) override {
    transform_ = transform;
    calls.push_back("transform " + Number(transform.M11) + " " + Number(transform.M12) + " " +
                    Number(transform.M21) + " " + Number(transform.M22) + " " + Number(transform.Dx) + " " +
                    Number(transform.Dy));
  }
  const TXForm& GetWorldTransform() const override { return transform_; }
  // "clip a,b,c,d + e,f,g,h" for a region of two rectangles, "clip none".
  void SelectClipRegion(const TClipRegion* region) override {
    if (region)
      region_ = *region;
    else
      region_.reset();
    std::string call = region ? "clip" : "clip none";
    for (size_t i = 0; region && i < region->size(); ++i) call += (i ? " + " : " ") + Text((*region)[i]);
    calls.push_back(call);
  }
  const TClipRegion* GetClipRegion() const override { return region_ ? &*region_ : nullptr; }

  // The recorded calls that begin with prefix.
  std::vector<std::string> Calls(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : calls)
      if (call.starts_with(prefix)) out.push_back(call);
    return out;
  }

  static std::string Text(const TPixelRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
           "," + std::to_string(r.Bottom);
  }
  static std::string Text(const TPixelPoint& p) { return std::to_string(p.X) + "," + std::to_string(p.Y); }
  static std::string Number(double value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
  }
  static std::string Hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06X", value);
    return buffer;
  }

  std::vector<std::string> calls;
  uint32_t brushColor = 0xFFFFFF;
  bool brushClear = false;
  TPixelPoint penPos;

 private:
  TCanvasFont font_;
  TCanvasPen pen_;
  TXForm transform_;
  std::optional<TClipRegion> region_;
};

}  // namespace tarq
