// A font as the grid's model describes it: name, height and size, colour,
// character set, pitch, style bits and the resolution its size is counted
// at. Only the canvas turns it into a real font.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "grid/colors.h"

namespace tarq {

// What a font calls after any of its properties changed.
class IChangeNotifier {
 public:
  virtual void Changed() = 0;

 protected:
  ~IChangeNotifier() = default;
};

// Style bits.
using TFontStyles = uint8_t;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t fpDefault = 0;

// Height is the stored measure: negative values are the em height in pixels
// at PixelsPerInch, positive ones the cell height. Size is the point size
// derived from it: -MulDiv(Height, 72, PixelsPerInch). Every setter that
// changes a value tells FontAdapter, when one is attached.
class TFont {
 public:
  // No name, height 0, clWindowText, DEFAULT_CHARSET, fpDefault, no style
  // bits, the screen's resolution.
  TFont();
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string_view name);
  int Height() const { return height_; }
  void SetHeight(int height);
  int Size() const;
  // Sets the height -MulDiv(size, PixelsPerInch, 72).
  void SetSize(int size);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  uint8_t Charset() const { return charset_; }
  void SetCharset(uint8_t charset);
  uint8_t Pitch() const { return pitch_; }
  void SetPitch(uint8_t pitch);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  int PixelsPerInch() const { return pixelsPerInch_; }
  // Leaves the height as it is (so the size changes).
  void SetPixelsPerInch(int ppi);

  // Not owned; nullptr detaches.
  IChangeNotifier* FontAdapter = nullptr;

 private:
  void Changed();

  std::string name_;
  int height_ = 0;
  TColor color_ = clWindowText;
  uint8_t charset_ = DEFAULT_CHARSET;
  uint8_t pitch_ = fpDefault;
  TFontStyles style_ = 0;
  int pixelsPerInch_;
};

}  // namespace tarq
