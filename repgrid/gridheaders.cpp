// How the report grid shows its open axes in the headers (nesting levels,
// item codes, collapse boxes, page boards) and the hint over a cell.
#include <string>
#include <vector>

#include "core/wraptext.h"
#include "grid/canvastext.h"
#include "grid/screenppi.h"
#include "platform/canvas.h"
#include "platform/sysutils.h"
#include "repgrid/axis.h"
#include "repgrid/inputcheck.h"
#include "repgrid/repcol.h"
#include "repgrid/repcolors.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"

namespace tarq {

namespace {

// Each nesting level takes this much of the header.
constexpr int kLevelStep = 10;
constexpr TColor kItemBackground = kLightGrey;

void Line(TCanvas& canvas, int x1, int y1, int x2, int y2, TColor color, TPenStyle style = psSolid, int width = 1) {
  canvas.SetPen(TCanvasPen{color, width, style});
  canvas.MoveTo(x1, y1);
  canvas.LineTo(x2, y2);
}

// Seven points converted to pixels at the screen's PPI (at 96 PPI, 7 * 96 / 72 rounds to 9, so
// Height is -9); link only changes the colour and the style value, with name and charset the same
// for both.
TCanvasFont CodeFont(bool link) {
  TCanvasFont font;
  font.Name = "Arial";
  font.Height = -MulDiv(7, ScreenPixelsPerInch(), 72);
  font.Color = link ? kBlue : clBlack;
  font.Style = link ? 4 : 0;
  font.Charset = 204;
  return font;
}

// code centred in area with word wrap, from its top down.
void DrawCode(TCanvas& canvas, const std::string& code, const TPixelRect& area, bool link) {
  // The measurer reads the font chosen here, so the font must be set before WrapText wraps the
  // code to the area's width.
  canvas.SetFont(CodeFont(link));
  canvas.SetBrushStyle(bsClear);
  std::string lines;
  int height = 0;
  WrapText(TCanvasMeasurer(canvas), code, area.Right - area.Left, lines, height);
  int y = area.Top;
  // WrapText's result is split on "\r\n". `<=` makes the text after the last break (or the whole
  // text when there is none) one more line. An empty result still draws one empty line. start =
  // end + 2 skips the break, and after the last piece start passes size and the loop ends.
  for (size_t start = 0; start <= lines.size();) {
    size_t end = lines.find("\r\n", start);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(start, end - start);
    const int width = canvas.TextWidth(line);
    // Each line is centred on its own width within the area and passed area as its rectangle; y
    // moves down by that line's height.
    canvas.TextOut(area.Left + (area.Right - area.Left - width) / 2, y, line, &area);
    y += canvas.TextHeight(line);
    start = end + 2;
  }
}

// Red dots every 5 pixels, 3 pixels inside the cell: a repeated column.
void RepeatedDots(TCanvas& canvas, const TPixelRect& rect) {
  // With Top 0 and Bottom 20 the dots fall at y = 3, 8 and 13, since 18 is not below 17.
  for (int y = rect.Top + 3; y < rect.Bottom - 3; y += 5)
    for (int x = rect.Left + 3; x < rect.Right - 3; x += 5) canvas.SetPixel(x, y, clRed);
}

// The grey vertical (horizontal) lines of levels 2..depth of a nested item.
void LevelLines(TCanvas& canvas, const TPixelRect& rect, int depth, bool columns) {
  // Level 1 gets no line; for depth 3 the lines stand 10 and 20 pixels in, from the top for
  // columns and from the left for rows.
  for (int i = 2; i <= depth; ++i) {
    const int at = kLevelStep * (i - 1);
    if (columns)
      Line(canvas, rect.Left, rect.Top + at, rect.Right, rect.Top + at, clGray);
    else
      Line(canvas, rect.Left + at, rect.Top, rect.Left + at, rect.Bottom, clGray);
  }
}

}  // namespace

// ---- Headers ------------------------------------------------------------------------------

void TXBRLRepGrid::DrawHeaderCell(TCanvas& canvas, int col, int row, uint16_t flags, const TPixelRect& rect) {
  // In design mode the base grid paints its header first and the item drawing goes over it; in any
  // other mode only this method paints.
  if (GetWorkMode() == wmDesign) TFastGrid::DrawHeaderCell(canvas, col, row, flags, rect);
  if (!canvas.RectVisible(rect)) return;
  // A cell with both lead flags is the corner; it is neither header and gets nothing more.
  const bool rowHeader = (flags & bfLeadCol) && !(flags & bfLeadRow);
  const bool colHeader = (flags & bfLeadRow) && !(flags & bfLeadCol);
  // When the grid has an "rc" attribute, a code is drawn only on an item's first line, or where
  // the row or column has no code cells of its own.
  const std::string rc = Attributes.Values("rc");

  if (rowHeader && RepRow(row)) {
    TXBRLRepRow& repRow = *RepRow(row);
    TXBRLAxis& axis = RowAxis();
    const int depth = repRow.Depth();
    const TPoint span = axis.ItemSpan(row);
    // A nested item is shaded grey, gets its level lines, and is outlined from its own level's
    // inset: the top rule on its first row and the bottom rule on its last. At depth 2 the inset
    // is Left + 10.
    if (depth > 0) {
      canvas.SetBrushColor(kItemBackground);
      canvas.FillRect(rect);
      LevelLines(canvas, rect, depth, false);
      const int inset = rect.Left + kLevelStep * (depth - 1);
      if (span.X == row) Line(canvas, inset, rect.Top, rect.Right, rect.Top, clGray);
      if (span.Y == row) Line(canvas, inset, rect.Bottom - 1, rect.Right, rect.Bottom - 1, clGray);
    } else if (!repRow.NodeId.empty()) {
      Line(canvas, rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom - 1, clGray, psDot);
    }
    if (!repRow.HasValueCells()) return;
    const std::string code = axis.ItemPrefix(row);
    // A run of value rows with the same prefix shows its code once, on the row where the run
    // starts. A row below a row without value cells starts a new run even with the same prefix.
    if (TXBRLRepRow* above = RepRow(row - 1); above && above->HasValueCells() && axis.ItemPrefix(row - 1) == code)
      return;
    TPixelRect area{rect.Left + (depth > 0 ? kLevelStep * (depth - 1) : 0), rect.Top + 4, rect.Right, rect.Bottom};
    // Only a nested item's first row draws its code in the link font.
    const bool first = depth > 0 && span.X == row;
    // The collapse box appears only on items longer than three rows; an item spanning rows 5..9
    // has five. The box is 9 by 9 pixels in the top-right corner, with a minus always and a bar
    // across when collapsed. The code area gives up 12 pixels so the text stays clear of it.
    if (first && span.Y - span.X + 1 > 3) {
      const TPixelRect box{rect.Right - 11, rect.Top + 4, rect.Right - 2, rect.Top + 13};
      canvas.SetPen(TCanvasPen{clGray, 1, psSolid});
      canvas.SetBrushColor(clWhite);
      canvas.SetBrushStyle(bsSolid);
      canvas.Rectangle(box);
      Line(canvas, box.Left + 2, (box.Top + box.Bottom) / 2, box.Right - 2, (box.Top + box.Bottom) / 2, clBlack);
      if (repRow.Collapsed)
        Line(canvas, (box.Left + box.Right) / 2, box.Top + 2, (box.Left + box.Right) / 2, box.Bottom - 2, clBlack);
      area.Right -= 12;
    }
    if (first || rc.empty() || !repRow.HasRowCodeCells()) DrawCode(canvas, code, area, first);
    return;
  }

  if (colHeader && RepCol(col)) {
    TXBRLRepCol& repCol = *RepCol(col);
    TXBRLAxis& axis = ColAxis();
    const int depth = repCol.Depth();
    const TPoint span = axis.ItemSpan(col);
    const bool boards = HasOption(GetOptions(), goPageBoards);
    // Columns mirror rows, with the insets taken down from the top; with page boards on, repeated
    // columns also get red dots.
    if (depth > 0) {
      canvas.SetBrushColor(kItemBackground);
      canvas.FillRect(rect);
      if (repCol.Repeated && boards) RepeatedDots(canvas, rect);
      LevelLines(canvas, rect, depth, true);
      const int inset = rect.Top + kLevelStep * (depth - 1);
      if (span.X == col) Line(canvas, rect.Left, inset, rect.Left, rect.Bottom, clGray);
      if (span.Y == col) Line(canvas, rect.Right - 1, inset, rect.Right - 1, rect.Bottom, clGray);
    } else {
      if (repCol.Repeated && boards) RepeatedDots(canvas, rect);
      if (!repCol.NodeId.empty()) Line(canvas, rect.Right - 1, rect.Top, rect.Right - 1, rect.Bottom, clGray, psDot);
    }
    const std::string code = axis.ItemPrefix(col);
    // Unlike rows, a column repeats no code only when it is nested and its left neighbour has the
    // same prefix; value cells are not looked at.
    const bool sameAsLeft = depth > 0 && col > 1 && axis.ItemPrefix(col - 1) == code;
    if (!sameAsLeft) {
      const bool first = depth > 0 && span.X == col;
      const TPixelRect area{rect.Left, rect.Top + (depth > 0 ? kLevelStep * (depth - 1) : 0) + 2, rect.Right,
                            rect.Bottom};
      if (first || rc.empty() || !repCol.HasColumnCodeCells()) DrawCode(canvas, code, area, first);
    }
    // Asked for every column header with boards on; DrawPageBoard draws only on the column that
    // ends a page.
    if (boards) DrawPageBoard(canvas, col, rect);
  }
}

void TXBRLRepGrid::DrawPageBoard(TCanvas& canvas, int col, const TPixelRect& rect) {
  // A print scale of zero or below counts as 100. The page width is brought to 100%: width 1000 at
  // scale 50 gives 2000.
  const int scale = GetPrintScale() > 0 ? GetPrintScale() : 100;
  const int pageWidth = MulDiv(GetPageWidth(), 100, scale);
  if (pageWidth <= 0) return;
  // At most 20 pages are looked at. The search stops at a page with no columns (X of 0) or one
  // that reaches the last column.
  for (int page = 1; page <= 20; ++page) {
    const TPoint cols = GetPageCols(1, page);
    if (cols.X == 0) return;
    if (cols.Y == col) {
      int used = 0;
      for (int c = cols.X; c <= cols.Y; ++c) used += GetPrintColWidth(c);
      const TPoint repeated = GetRepeatedCols(1, page);
      if (repeated.X != 0)
        for (int c = repeated.X; c <= repeated.Y; ++c) used += GetPrintColWidth(c);
      // The red line stands past the page's last column by the width the page leaves unused,
      // repeated columns included. With rect.Right 500, pageWidth 2000 and used 1800, the edge is
      // at 700.
      const int edge = rect.Right + pageWidth - used;
      Line(canvas, edge, rect.Top, edge, rect.Bottom, clRed, psSolid, 2);
      const bool landscape = IsLandscape();
      // The sheet mark is 12 wide and 8 high for landscape, 8 by 12 otherwise, with the scale such
      // as "50%" under it.
      const TPixelRect sheet{edge + 4, rect.Top + 2, edge + 4 + (landscape ? 12 : 8), rect.Top + 2 + (landscape ? 8 : 12)};
      canvas.SetPen(TCanvasPen{clRed, 1, psSolid});
      canvas.SetBrushStyle(bsClear);
      canvas.Rectangle(sheet);
      TCanvasFont font = CodeFont(false);
      font.Color = clRed;
      canvas.SetFont(font);
      const std::string text = std::to_string(scale) + "%";
      canvas.TextOut(edge + 4, rect.Bottom - canvas.TextHeight(text) - 1, text, nullptr);
      return;
    }
    if (cols.Y >= GetMaxCol()) return;
  }
}

// ---- Hints -----------------------------------------------------------------------------------

std::string TXBRLRepGrid::CellPlaceText(const TXBRLRepRange& cell) {
  // The row code comes from the range's top row and the column code from its left column. Either
  // part may be missing; the ", " appears only when both are there.
  const std::string rowCode = RowAxis().ItemPrefix(cell.Rect.Top);
  const std::string colCode = ColAxis().ItemPrefix(cell.Rect.Left);
  std::string where;
  if (!rowCode.empty()) where = "Строка:" + rowCode;
  if (!colCode.empty()) where += (where.empty() ? "" : ", ") + std::string("Графа:") + colCode;
  return where;
}

std::string TXBRLRepGrid::HintAt(int x, int y) {
  const int zoom = GetZoomFactor();
  // Mouse points are taken back to unzoomed pixels: x 300 at zoom 200 is 150.
  const TPoint at = PointToCell(TPoint{MulDiv(x, 100, zoom), MulDiv(y, 100, zoom)});
  TXBRLRepRange* cell = at.X >= 1 && at.Y >= 1 ? RangeAt(at, true) : nullptr;
  if (!cell) {
    // Off any range, the hint is the row number and its list's extent, such as "12[10-15]", for
    // rows 1 up to MaxRow - 1; otherwise it is empty.
    if (at.Y < 1 || at.Y >= GetMaxRow()) return {};
    const TPoint list = RowAxis().ListExtent(at.Y);
    return std::to_string(at.Y) + "[" + std::to_string(list.X) + "-" + std::to_string(list.Y) + "]";
  }
  std::string hint;
  // A part on a line of its own once something precedes it; the concept
  // and the pattern always on a line of their own.
  const auto add = [&](const std::string& part, bool ownLine = false) {
    if (!hint.empty() || ownLine) hint += "\r\n";
    hint += part;
  };
  // The reference lines are only for value cells under goRefHints; the formula line below can
  // follow for any range.
  if (HasOption(GetOptions(), goRefHints) && cell->IsValueCell()) {
    const std::string where = CellPlaceText(*cell);
    if (!where.empty()) add(where);
    const std::string conceptName = cell->GetConcept();
    if (!conceptName.empty())
      add(conceptName, true);
    else if (cell->TaxisCount() > 0)
      add("{" + cell->GetTaxisName(0) + "}", true);
    std::string period;
    ResolvePeriod(cell->GetPeriod(), nullptr, period);
    if (!period.empty()) add("[" + period + "]");
    if (!cell->StyleUnit().empty()) add("Единица: " + cell->CellUnit() + ", точность: " + cell->DecimalsText());
    const THashTree& rowAspects = RepRow(cell->Rect.Top)->Aspects();
    const THashTree& colAspects = RepCol(cell->Rect.Left)->Aspects();
    for (int i = 0; i < cell->ScenarioCount(); ++i) {
      const std::string dimension = cell->GetScenarioName(i);
      // Dimensions already fixed by the row's or the column's aspects are left out; only the rest
      // of the scenario is listed.
      if (rowAspects.FindNode(dimension) || colAspects.FindNode(dimension)) continue;
      add(cell->GetScenario(i));
    }
    // Why a marked text is wrong: the pattern it misses, or the form its
    // type wants.
    const std::string pattern = cell->GetPattern();
    const std::string expected = ExpectedItemText(cell->ItemType());
    // A pattern message takes the place of the type's expected form; a valid cell gets neither.
    if (cell->IsInvalid() && !pattern.empty())
      add("Шаблон: " + pattern, true);
    else if (cell->IsInvalid() && !expected.empty())
      add(expected, true);
  }
  if (HasOption(GetOptions(), goMarkFormulas)) {
    const std::string formula = ActiveFormula(*cell);
    if (!formula.empty()) {
      std::string line;
      // For a formula of "*" with a comma in GetFormula, the line is just " ... "; without the
      // comma it stays empty and nothing is added.
      if (cell->IsFormulaDisabled())
        line = "Пересчет показателя отключен";
      else if (formula != "*")
        line = formula;
      // More alternatives than the one shown.
      if (cell->GetFormula().find(',') != std::string::npos) line += " ... ";
      if (!line.empty()) add(line);
    }
  }
  return hint;
}

void TXBRLRepGrid::MouseMove(TShiftState shift, int x, int y) {
  TFastGrid::MouseMove(shift, x, y);
  const std::string hint = HintAt(x, y);
  // OnHint fires only when the text changes, so moving within one range calls it once, and leaving
  // to an empty hint clears it once.
  if (hint == HintText) return;
  HintText = hint;
  if (OnHint) OnHint(*this, HintText, x, y);
}

}  // namespace tarq
