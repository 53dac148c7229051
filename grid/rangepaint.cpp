// Cell ranges: drawing, printing and measuring their values.
#include <algorithm>
#include <memory>

#include "core/wraptext.h"
#include "grid/canvastext.h"
#include "grid/range.h"
#include "grid/rangehost.h"
#include "grid/style.h"
#include "platform/canvas.h"
#include "platform/drawtext.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

// Upper bound in pixels for an automatic height; Measure applies it before Minimum, so a Minimum
// above 600 still wins.
constexpr int kMaxAutoHeight = 600;

// Height of text wrapped (with hyphenation) at width - 1 in the canvas's
// current font.
int WrappedHeight(TCanvas& canvas, std::string_view text, int width) {
  // WrapText also fills lines with the wrapped text; only the height is kept here.
  std::string lines;
  int height = 0;
  WrapText(TCanvasMeasurer(canvas), text, width - 1, lines, height);
  return height;
}

// DrawText flags for the value of a range in style: turned text goes on one
// line at the bottom; level text is aligned by HAlign and broken into words
// when it holds a line break or the style wraps.
unsigned TextFlags(const TFastStyle& style, std::string_view text) {
  // Turned text ignores HAlign and WordWrap and always goes on one line.
  if (style.Vertical) return DT_SINGLELINE | DT_BOTTOM;
  unsigned flags = DT_LEFT;
  if (style.HAlign == 2)
    flags = DT_RIGHT;
  else if (style.HAlign == 3)
    flags = DT_CENTER;
  // Word breaking is switched on either by a line break in the text or by the style's WordWrap,
  // whichever holds.
  if (text.find('\r') != std::string_view::npos || style.WordWrap) flags |= DT_EDITCONTROL | DT_WORDBREAK;
  return flags;
}

void Fill(TCanvas& canvas, const TPixelRect& rect, TColor color) {
  // Fill skips any rectangle that IsEmpty reports, so zero-width selection strips make no canvas
  // call and leave the brush colour as it was.
  if (rect.IsEmpty()) return;
  canvas.SetBrushColor(color);
  canvas.FillRect(rect);
}

// Dots every step pixels, from start inside rect's left and top edges while
// x stays below Right - endX and y below Bottom - endY.
void Dots(TCanvas& canvas, const TPixelRect& rect, int start, int step, int endX, int endY, TColor color) {
  // With start 3, step 3, endX 3 and a rect 20 pixels wide, x takes Left+3, 6, 9, 12 and 15: five
  // columns of dots.
  for (int x = rect.Left + start; x < rect.Right - endX; x += step)
    for (int y = rect.Top + start; y < rect.Bottom - endY; y += step) canvas.SetPixel(x, y, color);
}

// One pixel in from each of the four sides.
TPixelRect Shrunk(const TPixelRect& rect) {
  return TPixelRect{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
}

}  // namespace

// The flags are not used: the height comes from WrappedHeight alone.
int TFastRange::MeasureText(TCanvas& canvas, std::string_view text, unsigned /*flags*/, int width) {
  return WrappedHeight(canvas, text, width);
}

void TFastRange::DrawTextLines(TCanvas& canvas, const TPixelRect& rect, unsigned flags, std::string_view text) {
  std::string lines;
  int height = 0;
  // The lines are wrapped at the rectangle's width and then drawn as one joined string with the
  // caller's flags.
  WrapText(TCanvasMeasurer(canvas), text, rect.Width(), lines, height);
  DrawText(canvas, lines, rect, flags);
}

int TAutoHeightText::Measure(TCanvas& canvas) const {
  // Empty text returns Minimum without touching the canvas or its font.
  if (Text.empty()) return Minimum;
  canvas.SetFont(Font);
  // For a wrapped height of 40 and Extra 6, the result is 46; for 700 it is cut to 600; either is
  // raised to Minimum when below it.
  return std::max(std::min(WrappedHeight(canvas, Text, Width) + Extra, kMaxAutoHeight), Minimum);
}

// Fills Text, Width, Font and Extra but not Minimum, which stays as the caller set it; returns
// false, with only Text set, when the trimmed display text is blank.
bool TFastRange::GetAutoHeightText(int extra, TAutoHeightText& text) {
  text.Text = Trim(GetDisplayText());
  if (text.Text.empty()) return false;
  const TFastStyle& style = GetStyle();
  IFastRangeHost* grid = GetGrid();
  int width = 0;
  const int last = std::min(Rect.Right, grid->GetMaxCol());
  // Columns are clipped to 1..GetMaxCol, and hidden columns add 0.
  for (int col = std::max(Rect.Left, 1); col <= last; ++col) width += grid->GetColWidth(col);
  // For two columns of 64, extra 0 and padding 2 each side, the width is 128 - 6 = 122.
  text.Width = width - (extra + style.Padding.Left + style.Padding.Right + 2);
  text.Font = CanvasFont(style.Font);
  text.Extra = style.Padding.Top + style.Padding.Bottom + 2;
  return true;
}

int TFastRange::GetAutoHeight(int extra) {
  TAutoHeightText text;
  if (!GetAutoHeightText(extra, text)) return 0;
  // A fresh measuring canvas is made for each call and freed when this statement ends.
  return text.Measure(*GetGrid()->CreateMeasureCanvas());
}

void TFastRange::DrawBackground(const TPixelRect& rect, bool isCursor, const TPixelRect& selRect, bool inZone,
                                bool hasLevel, bool fixed, bool selected) {
  TCanvas& canvas = GetGrid()->GetCanvas();
  // Through GetBgColor: a derived range colours itself by more than its style.
  const TColor own = GetBgColor();
  if (selected) {
    // Without a colour of its own, a fixed cell is drawn in clFixedCell and any other in white;
    // the zone colour is not used while selected.
    const TColor cellColor = own != clNoBackground ? own : fixed ? clFixedCell : clWhite;
    // The selected part, kept inside the cell, and the four strips around it.
    const TPixelRect sel{std::clamp(selRect.Left, rect.Left, rect.Right),
                         std::clamp(selRect.Top, rect.Top, rect.Bottom),
                         std::clamp(selRect.Right, rect.Left, rect.Right),
                         std::clamp(selRect.Bottom, rect.Top, rect.Bottom)};
    // The cursor cell keeps white over its selected part.
    Fill(canvas, sel, isCursor ? clWhite : clSelectedCell);
    // The four strips wind round the selection without overlap: for rect 0,0,100,20 and sel
    // 30,0,100,20, only this left strip 0,0,30,20 is non-empty.
    Fill(canvas, TPixelRect{rect.Left, rect.Top, sel.Left, sel.Bottom}, cellColor);
    Fill(canvas, TPixelRect{sel.Left, rect.Top, rect.Right, sel.Top}, cellColor);
    Fill(canvas, TPixelRect{sel.Right, sel.Top, rect.Right, rect.Bottom}, cellColor);
    Fill(canvas, TPixelRect{rect.Left, sel.Bottom, sel.Right, rect.Bottom}, cellColor);
  } else {
    // Priority: the range's own colour, then fixed, then zone, then white.
    Fill(canvas, rect,
         own != clNoBackground ? own
         : fixed               ? clFixedCell
         : inZone              ? clZoneCell
                               : clWhite);
  }
  // Fixed cells get silver dots every 3 pixels, levelled cells red dots every 5, drawn over the
  // fill.
  if (fixed) Dots(canvas, rect, 3, 3, 3, 4, clSilver);
  if (hasLevel) Dots(canvas, rect, 5, 5, 5, 5, clRed);
}

int TFastRange::DrawContent(const TPixelRect& rect, bool isCursor, bool ellipsis, const TPixelRect& selRect,
                            bool inZone, bool hasLevel, bool fixed, bool selected) {
  // The background and the value both go inside the one-pixel border left by Shrunk.
  const TPixelRect inner = Shrunk(rect);
  DrawBackground(inner, isCursor, selRect, inZone, hasLevel, fixed, selected);
  DrawValue(GetGrid()->GetCanvas(), inner, ellipsis, false);
  // Always returns 0.
  return 0;
}

bool TFastRange::PrintCell(TCanvas& canvas, const TPixelRect& rect) {
  // No ellipsis while printing, and the printing flag lets level text run past the cell.
  const bool printed = DrawValue(canvas, Shrunk(rect), false, true);
  const TFastStyle& style = GetStyle();
  // The cell counts as printed when it drew text or its style has any border, even with blank
  // text.
  return printed || std::any_of(style.Borders.begin(), style.Borders.end(), [](uint8_t k) { return k != 0; });
}

bool TFastRange::DrawValue(TCanvas& canvas, TPixelRect rect, bool ellipsis, bool printing) {
  const std::string text = GetDisplayText();
  // Blank text draws nothing and leaves the canvas font and brush as they were.
  if (Trim(text).empty()) return false;
  const TFastStyle& style = GetStyle();
  const TCanvasFont font = CanvasFont(style.Font);
  canvas.SetFont(font);
  // A clear brush keeps the background already painted by DrawBackground under the text.
  canvas.SetBrushStyle(bsClear);
  unsigned flags = TextFlags(style, text);
  if (style.Vertical) {
    TCanvasFont turned = font;
    // Escapement and orientation are in tenths of a degree, so 900 turns the text 90 degrees.
    turned.Escapement = 900;
    turned.Orientation = 900;
    canvas.SetFont(turned);
  } else if (printing) {
    // Only level text is printed unclipped.
    flags |= DT_NOCLIP;
  }
  rect.Left += style.Padding.Left;
  rect.Top += style.Padding.Top;
  rect.Right -= style.Padding.Right;
  rect.Bottom -= style.Padding.Bottom;
  if (style.VAlign > 1) {
    // The free space is measured after padding: a rect 40 high with text 16 high gives 24, so
    // bottom moves Top down 24 and middle (VAlign 3) moves it down 12.
    int free = rect.Height() - MeasureText(canvas, text, flags, rect.Width());
    if (style.VAlign == 3) free /= 2;
    // Text taller than the rect keeps Top where it is, so it overflows at the bottom.
    if (free > 0) rect.Top += free;
  }
  // Ellipsis is only added to level text.
  if (ellipsis && !style.Vertical) flags |= DT_END_ELLIPSIS;
  DrawTextLines(canvas, rect, flags, text);
  // Puts back the unturned font so later text on this canvas is level.
  if (style.Vertical) canvas.SetFont(font);
  return true;
}

int TFastRange::GetPrintHeight(TCanvas& canvas, int width) {
  const TFastStyle& style = GetStyle();
  // For width 100 and padding 2 each side, the text is measured at 98.
  const int textWidth = width + 2 - style.Padding.Left - style.Padding.Right;
  const std::string text = GetDisplayText();
  if (Trim(text).empty()) return 0;
  // The canvas belongs to the caller, so its font is saved and put back.
  const TCanvasFont saved = canvas.GetFont();
  canvas.SetFont(CanvasFont(style.Font));
  const int height = MeasureText(canvas, text, TextFlags(style, text), textWidth);
  canvas.SetFont(saved);
  // Padding above and below plus 2 pixels are added to the text height; for text 32 high with
  // padding 2, 38.
  return height + style.Padding.Top + style.Padding.Bottom + 2;
}

}  // namespace tarq
