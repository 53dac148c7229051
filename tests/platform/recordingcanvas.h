// A canvas for tests: it lists every drawing call as a line of text and
// measures text with fixed metrics derived from the font height, so layouts
// can be checked to the pixel without fonts installed.
#pragma once

#include <cstdio>
#include <cstdlib>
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
  static std::string Hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06X", value);
    return buffer;
  }

  std::vector<std::string> calls;
  uint32_t brushColor = 0xFFFFFF;
  bool brushClear = false;

 private:
  TCanvasFont font_;
};

}  // namespace tarq
