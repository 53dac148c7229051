#include "printing/pagesetup.h"

#include <charconv>
#include <cmath>

namespace tarq {

namespace {

// The sketch takes the paper as 105 x 148 mm.
constexpr double kSketchPaperW = 105;
constexpr double kSketchPaperH = 148;

int Nearest(double v) { return static_cast<int>(std::lround(v)); }

// One page of pw x ph pixels with its top left at (left, top), its text
// starting marginLeft mm in.
TSketchPage SketchPage(int left, int top, int pw, int ph, int marginLeft, const TPageSetup& s) {
  TSketchPage page;
  page.Page = {left, top, left + pw, top + ph};
  const int x = left + Nearest(marginLeft / kSketchPaperW * pw);
  const int y = top + Nearest(s.Top / kSketchPaperH * ph);
  const int width = std::max(0, pw - Nearest((s.Left + s.Right) / kSketchPaperW * pw));
  const int height = std::max(0, ph - Nearest((s.Top + s.Bottom) / kSketchPaperH * ph));
  page.Text = {x, y, x + width, y + height};
  // Paragraphs of four lines, 5 pixels apart, 10 after the fourth.
  int at = 0;
  for (int n = 0; at < height && width > 0; ++n) {
    page.Lines.push_back({x, y + at, x + width, y + at + 1});
    at += (n % 4 == 3) ? 10 : 5;
  }
  return page;
}

}  // namespace

int EdgeToMM(double pixels, double ppi) { return ppi > 0 ? Nearest(pixels / ppi * 25.4) : 0; }

int FirstPageFromText(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 1;
}

std::vector<TSketchPage> PageSketch(const TPixelRect& bevel, const TPageSetup& s) {
  if (!s.Mirror) {
    return {SketchPage(bevel.Left + (bevel.Width() - 98) / 2, bevel.Top + (bevel.Height() - 136) / 2, 98, 136,
                       s.Left, s)};
  }
  // Facing pages: the outer margin on the outside of both.
  const int half = bevel.Width() / 2;
  const int top = bevel.Top + (bevel.Height() - 88) / 2;
  return {SketchPage(bevel.Left + (half - 64) / 2, top, 64, 88, s.Left, s),
          SketchPage(bevel.Left + half + (half - 64) / 2, top, 64, 88, s.Right, s)};
}

}  // namespace tarq
