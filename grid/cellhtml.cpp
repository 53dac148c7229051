/*
 * Turns cell styles and ranges into the HTML and CSS pieces that clipboard copies and exports put
 * together. StyleToCSS and AppendBorder write a style's declarations, with ColorText choosing a
 * decimal value or a #rrggbb form. TFastStyles gathers distinct scaled styles so RangeToHTMLCell
 * can name a class instead of writing inline CSS. MakeClipboardHTML wraps a finished fragment and
 * patches its length in last.
 */
#include "grid/cellhtml.h"

#include <algorithm>
#include <cstdio>

#include "grid/fastgrid.h"
#include "grid/range.h"
#include "grid/style.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

struct TBorderCSS {
  const char* Style;
  int Width;
};

// Line kinds 1 to 13; the rest have no CSS form.
constexpr TBorderCSS kBorderCSS[] = {
    {"solid", 1},  {"solid", 2},  {"dashed", 1}, {"dotted", 1}, {"solid", 3},
    {"double", 1}, {"dashed", 1}, {"dashed", 2}, {"dashed", 1}, {"dotted", 2},
    {"dotted", 1}, {"dotted", 2}, {"dotted", 1},
};

// Plain colours are the Windows colour values the forms carry, in decimal.
// A system colour is written as the colour it stands for, in the form CSS
// reads: its index means nothing outside the program.
std::string ColorText(TColor color) {
  if (!IsSystemColor(color)) return std::to_string(static_cast<int32_t>(color));
  const uint32_t rgb = ColorToRGB(color);  // 0x00BBGGRR
  char text[8];
  // The red byte is the lowest, so it is written first: 0x00332211 gives "#112233". Eight chars
  // hold "#", six digits and the terminator.
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return text;
}

void AppendBorder(std::string& css, const char* name, uint8_t kind, TColor color) {
  kind %= 128;
  if (kind == 0 || kind > std::size(kBorderCSS)) return;
  const TBorderCSS& border = kBorderCSS[kind - 1];
  css += name;
  css += "-style:";
  css += border.Style;
  css += ';';
  css += name;
  css += "-width:" + std::to_string(border.Width) + ";";
  if (color != 0) {
    css += name;
    css += "-color:" + ColorText(color) + ";";
  }
}

TFastGrid& GridOf(TFastRange& range) {
  auto* grid = dynamic_cast<TFastGrid*>(range.GetGrid());
  if (!grid) throw Exception("The range belongs to no grid");
  return *grid;
}

}  // namespace

TFastStyles::TFastStyles() = default;
TFastStyles::~TFastStyles() = default;

void TFastStyles::Clear() { items_.clear(); }

int TFastStyles::IndexOf(const TFastStyle& style, int scale) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (items_[static_cast<size_t>(i)]->SameAs(&style, scale)) return i;
  return -1;
}

int TFastStyles::AddStyle(const TFastStyle& style, int scale) {
  const int found = IndexOf(style, scale);
  if (found >= 0) return found;
  auto copy = std::make_unique<TFastStyle>();
  copy->AssignDiff(style, nullptr);
  // Only the font size is scaled: a 10-point font at scale 150 is stored at 15 points.
  copy->Font.SetSize(MulDiv(style.Font.Size(), scale, 100));
  items_.push_back(std::move(copy));
  return Count() - 1;
}

std::string StyleToCSS(const TFastStyle& style, int zoom) {
  std::string css = "font-size:" + std::to_string(MulDiv(style.Font.Size(), zoom, 100)) + "pt;";
  css += "font-family:" + style.Font.Name() + ";";
  if (style.Font.Color() != clNone) css += "color:" + ColorText(style.Font.Color()) + ";";
  AppendBorder(css, "border-left", style.Borders[sdLeft], style.BorderColors[sdLeft]);
  AppendBorder(css, "border-right", style.Borders[sdRight], style.BorderColors[sdRight]);
  AppendBorder(css, "border-top", style.Borders[sdTop], style.BorderColors[sdTop]);
  AppendBorder(css, "border-bottom", style.Borders[sdBottom], style.BorderColors[sdBottom]);
  const TRect& p = style.Padding;
  // The CSS padding shorthand runs top, right, bottom, left, which is the order written here.
  css += "padding:" + std::to_string(p.Top) + "pt " + std::to_string(p.Right) + "pt " +
         std::to_string(p.Bottom) + "pt " + std::to_string(p.Left) + "pt;";
  // HAlign and VAlign values other than 2 and 3 write no alignment declaration.
  if (style.HAlign == 2) css += "text-align:right;";
  if (style.HAlign == 3) css += "text-align:center;";
  if (style.VAlign == 2) css += "vertical-align:bottom;";
  if (style.VAlign == 3) css += "vertical-align:middle;";
  const TFontStyles bits = style.Font.Style();
  if (bits & fsBold) css += "font-weight:bold;";
  if (bits & fsItalic) css += "font-style:italic;";
  if (bits & fsUnderline) css += "text-decoration:underline;";
  return css;
}

void RangeToHTMLCell(TFastRange& range, int zoom, const TRect* clip, std::string& text, TFastStyles* styles) {
  TFastGrid& grid = GridOf(range);
  const TRect& r = range.Rect;
  // With clip the range is cut to the overlap of both rects: rows 3 to 8 clipped to rows 5 to 10
  // give rows 5 to 8.
  const int top = clip ? std::max(r.Top, clip->Top) : r.Top;
  const int bottom = clip ? std::min(r.Bottom, clip->Bottom) : r.Bottom;
  const int left = clip ? std::max(r.Left, clip->Left) : r.Left;
  const int right = clip ? std::min(r.Right, clip->Right) : r.Right;
  int rows = 0;
  // Hidden rows and columns printed at width 0 are left out of the spans: rows 5 to 8 with row 6
  // hidden give rowspan="3".
  for (int row = top; row <= bottom; ++row)
    if (grid.IsRowVisible(row)) ++rows;
  int cols = 0;
  for (int col = left; col <= right; ++col)
    if (grid.GetPrintColWidth(col) != 0) ++cols;

  text = "<td";
  // A span of exactly 1 is left out, as HTML takes 1 by default.
  if (rows != 1) text += " rowspan=\"" + std::to_string(rows) + "\"";
  if (cols != 1) text += " colspan=\"" + std::to_string(cols) + "\"";
  // With a style list the cell names the class of the style's position, so equal styles in
  // different cells share one class.
  if (styles)
    text += std::string(" class='") + kStyleClassPrefix + std::to_string(styles->AddStyle(range.GetStyle(), zoom)) + "'>";
  else
    text += " style='" + StyleToCSS(range.GetStyle(), zoom) + "'>";
  const std::string display = range.GetDisplayText();
  // The text is escaped in every case, so a "<" or "&" in a cell cannot open markup.
  if (!range.ShowsValue())
    text += "&nbsp;" + EscapeHTMLText(display);
  else if (Trim(display).empty())
    text += "-";
  else
    text += EscapeHTMLText(display);
  text += "</td>";
}

void MakeClipboardHTML(std::string_view fragment, std::string& text) {
  // Six bytes that no digit or header text holds mark where the length goes.
  const std::string placeholder(6, '\xB0');
  // The header counts 81 bytes up to the fragment: 13, 14, 12 and 22 for its first four lines, 12
  // for "EndFragment:", 6 for the placeholder and 2 for CR LF.
  text = "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:000081\r\nEndFragment:" + placeholder +
         "\r\n";
  text += fragment;
  text += "\r\n";
  char digits[16];
  // A length below 1000000 fills exactly six digits and replaces the six placeholder bytes one for
  // one, so the length measured here is still the final length.
  std::snprintf(digits, sizeof digits, "%06zu", text.size());
  text.replace(text.find(placeholder), placeholder.size(), digits);
}

std::string EscapeHTMLText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Bytes are handled one by one, and no byte of a multi-byte UTF-8 character is "&", "<" or ">",
  // so such characters pass unchanged.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace tarq
