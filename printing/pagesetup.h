// The page setup of the page producer as the dialog edits it, and the
// geometry of the dialog's sketch of the page.
#pragma once

#include <string_view>
#include <vector>

#include "platform/pixelrect.h"

namespace tarq {

struct TPageSetup {
  // Millimetres; left and right are the outer and inner margins when mirrored.
  int Left = 20;
  int Top = 5;
  int Right = 5;
  int Bottom = 5;
  bool Mirror = false;
  // A TPageNumbers position.
  int PageNumbers = 0;
  int FirstPage = 1;
  bool NumberOnFirstPage = false;

  friend bool operator==(const TPageSetup&, const TPageSetup&) = default;
};

// Margin limits of the dialog.
constexpr int kMarginMinMM = 5;
constexpr int kMarginMaxMM = 50;

// An unprintable edge of pixels at ppi dots per inch in whole millimetres,
// to the nearest.
int EdgeToMM(double pixels, double ppi);

// The first page number typed: its value, 1 when it is not a number.
int FirstPageFromText(std::string_view text);

// The sketch drawn inside bevel: each page and the area its text lines
// fill, and the lines themselves (their left, top and width).
struct TSketchPage {
  TPixelRect Page;
  TPixelRect Text;
  std::vector<TPixelRect> Lines;
};
std::vector<TSketchPage> PageSketch(const TPixelRect& bevel, const TPageSetup& setup);

}  // namespace tarq
