// Report cells on screen and on paper: the text of work mode through the
// number, date and grouping formats of the cell's style, caption overrides
// and table header texts, and the marks drawn over the background.
#include <algorithm>
#include <string>

#include "core/dateformat.h"
#include "core/numberformat.h"
#include "core/words.h"
#include "grid/canvastext.h"
#include "grid/colors.h"
#include "grid/gridviewport.h"
#include "grid/screenppi.h"
#include "platform/canvas.h"
#include "platform/sysutils.h"
#include "repgrid/repcol.h"
#include "repgrid/repcolors.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"
#include "repgrid/repstyle.h"

namespace tarq {

namespace {

// Face and shadow colours of button cells. ButtonFace draws the highlight edge white.
constexpr TColor kButtonFace = RGBColor(0xF0, 0xF0, 0xF0);
constexpr TColor kButtonShadow = RGBColor(0xA0, 0xA0, 0xA0);

// Side in pixels of the corner triangles that mark cells.
constexpr int kMarkerSize = 8;
constexpr int kMinAutoHeight = 20;
constexpr const char* kNoBreakSpace = "\xC2\xA0";
// Positive, negative and zero sections: whole numbers with grouping, with negatives in
// parentheses.
constexpr const char* kThousandsFormat = "#,##0;(#,##0);0";
// Places kept when a thousands display is not rounded to whole numbers.
constexpr int kThousandsDecimals = 5;

// Byte length of the first count characters of text (all of it when shorter).
size_t CharsLength(std::string_view text, size_t count) {
  size_t at = 0;
  // Each character is one lead byte plus the UTF-8 continuation bytes after it, whose top bits are
  // 10. So a count of 1 over a two-byte character gives 2.
  for (size_t chars = 0; at < text.size() && chars < count; ++chars) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

// The text split into no-break-space-led groups of the lengths of format
// (";"-separated), the rest as the last group; nullopt-like empty result
// with ok false when a length is no number.
bool GroupText(const std::string& format, std::string_view text, std::string& out) {
  out.clear();
  // Example: format "2;3" and text "1234567" give three groups, "12", "345" and "67", each led by
  // kNoBreakSpace. Once the text runs out, the remaining groups are empty.
  const int count = WordCount(format, ";");
  for (int i = 1; i <= count; ++i) {
    int length = 0;
    if (!TryStrToInt(Trim(GetWord(format, i, ";")), length) || length < 0) return false;
    const size_t bytes = CharsLength(text, static_cast<size_t>(length));
    out += kNoBreakSpace;
    out.append(text.substr(0, bytes));
    text.remove_prefix(bytes);
  }
  out += kNoBreakSpace;
  out.append(text);
  return true;
}

// The settings keep a line break of a caption as the four characters "\r\n".
std::string WithLineBreaks(std::string text) {
  // The search resumes just past the two-character break that replaced the four escaped
  // characters.
  for (size_t at = text.find("\\r\\n"); at != std::string::npos; at = text.find("\\r\\n", at + 2))
    text.replace(at, 4, "\r\n");
  return text;
}

std::string NumberDisplay(TXBRLRepRange& cell, const std::string& text) {
  // An empty number shows as "-".
  if (text.empty()) return "-";
  TXBRLRepGrid& grid = cell.Grid();
  // Rouble cells in a grid set to show thousands go through ShiftDecimalPoint by three places. The
  // result is then rounded to whole numbers for kThousandsFormat, or kept to kThousandsDecimals
  // places.
  if (cell.StyleUnit() == "RUB" && grid.RubThousands) {
    const std::string thousands = ShiftDecimalPoint(text, 3);
    if (grid.RoundThousands) return FormatNumberText(kThousandsFormat, RoundNumberText(thousands, 0));
    return FormatNumberText(DecimalsFormatOf(kThousandsDecimals),
                            RoundNumberText(thousands, kThousandsDecimals));
  }
  // Decimals set for the concept take precedence over the style's format.
  if (const THashNode* node = grid.ConceptDecimals.FindNode(cell.GetConcept()))
    return FormatNumberText(DecimalsFormat(node->GetValue()), text);
  return FormatNumberText(cell.StyleFormat(), text);
}

// A date style without a format shows dates in the short form, as the
// date formatting does for an empty pattern.
std::string DateFormat(const std::string& format) { return format.empty() ? "c" : format; }

std::string PeriodDisplay(const std::string& format, const std::string& text) {
  // Only a text of exactly two "-"-separated parts is treated as a range, and each end is
  // formatted by itself.
  if (WordCount(text, "-") == 2)
    return FormatDateText(format, GetWord(text, 1, "-")) + "-" + FormatDateText(format, GetWord(text, 2, "-"));
  return FormatDateText(format, text);
}

// Caption cells of the consecutive header lines before index (rows above
// or columns left of the cell), from the first line of the block on; at(i)
// is the range covering line i, next(range) the line after it.
template <typename IsHat, typename At, typename Next>
std::string HeaderText(int index, IsHat isHat, At at, Next next) {
  // The nearest header line before index is found first, then the run of header lines is extended
  // upward. For example, header rows 2..3 and a cell on row 6 give top 2 and bottom 3.
  int bottom = index - 1;
  while (bottom >= 1 && !isHat(bottom)) --bottom;
  if (bottom < 1) return {};
  int top = bottom;
  while (top > 1 && isHat(top - 1)) --top;
  std::string text;
  for (int line = top; line <= bottom;) {
    TXBRLRepRange* range = at(line);
    if (!range) {
      ++line;
      continue;
    }
    // Only caption cells with text count, and they are joined by ", ".
    if (range->ItemType() == itNone && !range->GetText().empty()) {
      if (!text.empty()) text += ", ";
      text += range->GetDisplayText();
    }
    // A range covering several lines is passed over in one step, and the line always advances by
    // at least one.
    line = std::max(next(*range), line + 1);
  }
  return text;
}

void FilledTriangle(TCanvas& canvas, const TPixelRect& rect, TColor color, bool filled) {
  canvas.SetPen(TCanvasPen{color, 1, psSolid});
  const int right = rect.Right;
  const int top = rect.Top;
  if (filled) {
    // Each line starts one pixel further right, which fills a right triangle in the top-right
    // corner.
    for (int i = 0; i < kMarkerSize; ++i) {
      canvas.MoveTo(right - kMarkerSize + i, top + i);
      canvas.LineTo(right, top + i);
    }
    return;
  }
  // The outline runs through the same three corners and returns to its start.
  const TPixelPoint points[] = {{right - kMarkerSize, top}, {right, top}, {right, top + kMarkerSize},
                                {right - kMarkerSize, top}};
  const int counts[] = {4};
  canvas.PolyPolyline(points, counts);
}

void ButtonFace(TCanvas& canvas, const TPixelRect& rect) {
  canvas.SetBrushColor(kButtonFace);
  canvas.FillRect(rect);
  canvas.SetPen(TCanvasPen{clWhite, 1, psSolid});
  // White edges on the left and top, shadow edges on the right and bottom, one pixel inside the
  // rectangle.
  canvas.MoveTo(rect.Left, rect.Bottom - 1);
  canvas.LineTo(rect.Left, rect.Top);
  canvas.LineTo(rect.Right - 1, rect.Top);
  canvas.SetPen(TCanvasPen{kButtonShadow, 1, psSolid});
  canvas.LineTo(rect.Right - 1, rect.Bottom - 1);
  canvas.LineTo(rect.Left, rect.Bottom - 1);
}

}  // namespace

std::string TXBRLRepRange::WorkDisplayText() {
  if (GetDisabled()) return "x";
  TXBRLRepGrid& grid = Grid();
  const int type = ItemType();
  std::string text = StoredText();
  // A caption override replaces the stored text only for caption cells.
  if (type == itNone)
    if (std::string caption = CustomCaption(); !caption.empty()) text = std::move(caption);
  // An '@' in a caption cell, or a '{' in any cell, asks the grid to resolve the text without a
  // period tree.
  if ((type == itNone && text.find('@') != std::string::npos) || text.find('{') != std::string::npos) {
    // A text the grid cannot resolve stays as typed rather than vanish.
    std::string resolved;
    grid.ResolvePeriod(text, nullptr, resolved);
    if (!resolved.empty()) text = std::move(resolved);
  }
  // Code cells show their axis item's prefix, whatever their text holds.
  if (type == itRowCode) return grid.RowAxis().ItemPrefix(Rect.Top);
  if (type == itColCode) return grid.ColAxis().ItemPrefix(Rect.Left);
  // An invalid cell shows its text unformatted.
  if (IsInvalid()) return text;
  switch (type) {
    case itNone:
      return text;
    case itInteger:
    case itDecimal:
      return NumberDisplay(*this, text);
    case itDate:
      return FormatDateText(DateFormat(StyleFormat()), text);
    case itPeriod:
      return PeriodDisplay(DateFormat(StyleFormat()), text);
    default:
      break;
  }
  const std::string format = StyleFormat();
  std::string display = text;
  // The style format "-" shows a dash for empty text. Any other non-empty format is read as group
  // lengths for GroupText, and the text stays ungrouped when GroupText fails.
  if (format == "-" && text.empty()) {
    display = "-";
  } else if (!format.empty() && format != "-") {
    std::string grouped;
    if (GroupText(format, text, grouped)) display = std::move(grouped);
  }
  // A text cell with no concept in a ".taxis" list shows GetText in place of the grouped display.
  if (type == itText && GetConcept().empty() && GetList().find(".taxis") != std::string::npos) return GetText();
  return display;
}

std::string TXBRLRepRange::CustomCaption() {
  TXBRLRepGrid& grid = Grid();
  if (grid.Captions.Count() == 0) return {};
  TXBRLRepRow* row = RepRow();
  TXBRLRepCol* col = RepCol();
  if (!row || !col) return {};
  // The row id is "rid" followed by DesignId, or by the row number when DesignId is 0. The column
  // id is NodeId, or "cid" followed by the column number.
  const std::string rowId = "rid" + std::to_string(row->DesignId != 0 ? row->DesignId : Rect.Top);
  const std::string colId = col->NodeId.empty() ? "cid" + std::to_string(Rect.Left) : col->NodeId;
  // Keys are tried from most to least specific, and the first one found wins. A row at 7 with no
  // DesignId and a column at 3 with no NodeId try "rid7#cid3" first.
  for (const std::string& key : {rowId + "#" + colId, rowId + "#" + col->Prefix, row->Prefix + "#" + colId,
                                  row->Prefix + "#" + col->Prefix}) {
    if (grid.Captions.IndexOfName(key) < 0) continue;
    return WithLineBreaks(grid.Captions.Values(key));
  }
  return {};
}

std::string TXBRLRepRange::ColumnHeaderText() {
  TXBRLRepGrid& grid = Grid();
  const int col = Rect.Left;
  // Scans the header rows above the cell within its column. A range spanning rows jumps to the row
  // below its bottom.
  return HeaderText(
      Rect.Top, [&](int row) { TXBRLRepRow* r = grid.RepRow(row); return r && r->IsHat(); },
      [&](int row) { return grid.RangeAt(TPoint{col, row}, false); },
      [](TXBRLRepRange& range) { return range.Rect.Bottom + 1; });
}

std::string TXBRLRepRange::RowHeaderText() {
  TXBRLRepGrid& grid = Grid();
  const int row = Rect.Top;
  // Scans the header columns left of the cell within its row. A range spanning columns jumps past
  // its right edge.
  return HeaderText(
      Rect.Left, [&](int col) { TXBRLRepCol* c = grid.RepCol(col); return c && c->Hat; },
      [&](int col) { return grid.RangeAt(TPoint{col, row}, false); },
      [](TXBRLRepRange& range) { return range.Rect.Right + 1; });
}

void TXBRLRepRange::DrawBackground(const TPixelRect& rect, bool isCursor, const TPixelRect& selRect, bool inZone,
                                   bool hasLevel, bool fixed, bool selected) {
  TCanvas& canvas = GetGrid()->GetCanvas();
  const int type = ItemType();
  // Button cells are drawn only by ButtonFace and skip the base background.
  if (type == itButton) {
    ButtonFace(canvas, rect);
    return;
  }
  TXBRLRepGrid& grid = Grid();
  const bool work = grid.GetWorkMode() == wmWork;
  // Outside work mode, a cell with a view level is drawn as having a level.
  if (!work && !hasLevel) hasLevel = GetViewLevel() != 0;
  TFastRange::DrawBackground(rect, isCursor, selRect, inZone, hasLevel, fixed, selected);
  if (GetDisabled()) return;
  const TFastRepGridOptions options = grid.GetOptions();

  // An orange filled triangle marks a cell whose first open axis is filled by auto numbering or
  // auto concepts.
  if (TaxisCount() > 0) {
    const TTaxisProp* prop = grid.taxisProps.Find(GetTaxisName(0));
    if (prop && (prop->Source == tsAutoNumber || prop->Source == tsAutoConcepts))
      FilledTriangle(canvas, rect, kOrange, true);
  }

  const std::string formula = GetFormula();
  const THashNode* user = nullptr;
  if (HasOption(options, goMarkFormulas) && grid.UserFormulas.Count() > 0)
    user = grid.UserFormulas.FindNode(GetFactKey());
  // Formula marks are blue by default, green for a user formula, hot pink when the user formula's
  // value is "*", and violet for a formula containing a comma. A disabled formula is drawn as an
  // outline only.
  if (!formula.empty() || user) {
    TColor color = kBlue;
    if (user)
      color = user->GetValue() != "*" ? kGreen : kHotPink;
    else if (formula.find(',') != std::string::npos)
      color = kViolet;
    FilledTriangle(canvas, rect, color, !IsFormulaDisabled());
  }

  // In work mode the unit and decimals are written in orange at the top left. A different font
  // style is used when the cell's own unit differs from the style's unit or the concept has its
  // own decimals.
  if (work && HasOption(options, goShowUnit) && !StyleUnit().empty()) {
    TCanvasFont font = CanvasFont(GetStyle().Font);
    font.Color = kOrange;
    const bool marked = (!OwnUnit.empty() && OwnUnit != StyleUnit()) ||
                        grid.ConceptDecimals.FindNode(GetConcept()) != nullptr;
    font.Style = marked ? 3 : 0;
    canvas.SetFont(font);
    const TColor background = GetBgColor();
    canvas.SetBrushColor(background != clNoBackground ? background : clWhite);
    canvas.TextOut(rect.Left + 3, rect.Top + 3, CellUnit() + "," + DecimalsText(), &rect);
  }

  // Outside work mode, autosize cells get a lime bar down their left edge.
  if (!work && IsAutosize()) {
    canvas.SetPen(TCanvasPen{clLime, 3, psSolid});
    canvas.MoveTo(rect.Left + 1, rect.Top);
    canvas.LineTo(rect.Left + 1, rect.Bottom);
  }
}

int TXBRLRepRange::DrawContent(const TPixelRect& rect, bool isCursor, bool, const TPixelRect& selRect,
                               bool inZone, bool hasLevel, bool fixed, bool selected) {
  // The third argument is always passed as true, whatever the caller gave.
  return TFastRange::DrawContent(rect, isCursor, true, selRect, inZone, hasLevel, fixed, selected);
}

namespace {

// An open-axis list cell in work mode keeps its text off the screen.
bool HidesText(TXBRLRepRange& cell) {
  TXBRLRepGrid& grid = cell.Grid();
  // When printing, the text is still drawn.
  return cell.ItemType() == itTaxisList && grid.GetWorkMode() == wmWork && !grid.IsPrinting();
}

}  // namespace

void TXBRLRepRange::DrawTextLines(TCanvas& canvas, const TPixelRect& rect, unsigned flags, std::string_view text) {
  if (HidesText(*this)) return;
  TFastRange::DrawTextLines(canvas, rect, flags, text);
}

int TXBRLRepRange::MeasureText(TCanvas& canvas, std::string_view text, unsigned flags, int width) {
  // Hidden text measures as 0.
  if (HidesText(*this)) return 0;
  return TFastRange::MeasureText(canvas, text, flags, width);
}

bool TXBRLRepRange::GetAutoHeightText(int extra, TAutoHeightText& text) {
  const int type = ItemType();
  const bool button = type == itDate || type == itList || type == itDictButton || type == itPeriod;
  const IFastViewport* window = Grid().GetViewport();
  // Date, list, dictionary-button and period cells reserve a scroll-bar width while no viewport is
  // showing.
  if (button && !(window && window->IsShowing())) extra += ScrollBarWidth();
  // The result is still accepted with empty text when the text is hidden or the base class finds
  // none, so the row keeps the minimum height.
  if (HidesText(*this) || !TFastRange::GetAutoHeightText(extra, text)) text.Text.clear();
  text.Minimum = kMinAutoHeight;
  return true;
}

}  // namespace tarq
