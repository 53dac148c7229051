// The grid control: the automatic page breaks, the column pages of a row,
// and the marks that show both on screen.
#include <algorithm>
#include <cstdint>

#include "grid/colors.h"
#include "grid/dimension.h"
#include "grid/fastgrid.h"
#include "grid/range.h"
#include "grid/rangebase.h"
#include "platform/canvas.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

// Room kept free at the foot of every page.
constexpr int kPageFootRoom = 10;
// Column pages marked in one row at most.
constexpr int kMarkedColPages = 100;

bool IsCellBand(const TFastBand& band, int count) { return band.Index >= 1 && band.Index <= count; }

}  // namespace

int TFastGrid::PageUnitHeight(int row) {
  const TFastRow& r = GetRow(row);
  if (!r.GetVisible() || !r.GetPrint()) return 0;
  int last = row;
  for (const TFastRangeBase* range : r.Ranges) {
    // Counted with the range's top row: no break falls inside a range.
    if (range->Rect.Top < row) return 0;
    last = std::max(last, range->Rect.Bottom);
  }
  int height = 0;
  for (int n = row; n <= std::min(last, GetMaxRow()); ++n) height += GetPrintRowHeight(n);
  return height;
}

void TFastGrid::UpdatePageBreaks(int /*fromRow*/) {
  if (printing_ || IsUpdating() || pageHeight_ == 0) return;
  // In 64 bits: the repeated block is counted again on every page, on top
  // of rows that may fill the whole grid.
  int64_t pageSum = 0;
  // Height of the block of rows repeated at the top of every page.
  int64_t blockHeight = 0;
  int blockLast = -1;
  for (int row = 1; row <= GetMaxRow(); ++row) {
    TFastRow& r = GetRow(row);
    const int kind = r.GetPrintHeaderKind();
    if (kind == 2) {
      blockHeight = 0;
      blockLast = -1;
    }
    const int unit = PageUnitHeight(row);
    if (kind == 1 && r.GetVisible() && r.GetPrint()) {
      blockHeight = blockLast == row - 1 ? blockHeight + unit : unit;
      blockLast = row;
    }
    if (r.PageBreak == pbManual || r.PageBreak == pbManualAlt) {
      pageSum = unit + blockHeight;
      continue;
    }
    pageSum += unit;
    if (pageSum + kPageFootRoom < pageHeight_) {
      r.PageBreak = pbNone;
    } else {
      r.PageBreak = pbAutomatic;
      pageSum = unit + blockHeight;
    }
  }
}

TPoint TFastGrid::GetRepeatedCols(int row, int page) {
  if (page <= 1) return TPoint{0, 0};
  TPoint run{0, 0};
  for (int col = 1; col <= GetMaxCol(); ++col) {
    const TFastRange* range = RangeAt(TPoint{col, row});
    const bool repeated = range && range->GetLevel() > 0;
    if (repeated) {
      if (run.X == 0) run.X = col;
      run.Y = col;
    } else if (run.X != 0) {
      break;
    }
  }
  return run;
}

TPoint TFastGrid::GetPageCols(int row, int page) {
  const int pageWidth = MulDiv(pageWidth_, 100, printScale_);
  // A grid without a page width (forms often carry 0) is not cut into
  // column pages: it would otherwise give every column a page of its own.
  if (pageWidth <= 0) return page == 1 ? TPoint{1, GetMaxCol()} : TPoint{0, 0};
  const TPoint repeated = GetRepeatedCols(row, page);
  TPoint cols{page == 1 ? 1 : 0, 0};
  int width = 0;
  int repeatedWidth = 0;
  int current = 1;
  for (int col = 1; col <= GetMaxCol(); ++col) {
    const int colWidth = GetPrintColWidth(col);
    if (col >= repeated.X && col <= repeated.Y) repeatedWidth += colWidth;
    width += colWidth;
    if (width <= pageWidth) continue;
    width = colWidth;
    ++current;
    if (current == page) cols.X = col;
    if (current > page) {
      cols.Y = col - 1;
      break;
    }
    // The repeated columns take room on every following page.
    width += repeatedWidth;
  }
  if (cols.X == 0) return TPoint{0, 0};
  if (cols.Y == 0) cols.Y = GetMaxCol();
  return cols;
}

void TFastGrid::DrawPageBreaks(TCanvas& canvas) {
  const std::vector<TFastBand>& colBands = view_.ColBands();
  const std::vector<TFastBand>& rowBands = view_.RowBands();
  const auto firstCol = std::find_if(colBands.begin(), colBands.end(),
                                     [this](const TFastBand& b) { return IsCellBand(b, GetMaxCol()); });
  const auto lastCol = std::find_if(colBands.rbegin(), colBands.rend(),
                                    [this](const TFastBand& b) { return IsCellBand(b, GetMaxCol()); });
  if (firstCol == colBands.end()) return;
  const int left = firstCol->Offset;
  const int right = lastCol->Offset + lastCol->Full;
  for (const TFastBand& band : rowBands) {
    if (!IsCellBand(band, GetMaxRow())) continue;
    const int row = band.Index;
    const int top = band.Offset;
    const TFastRow& r = GetRow(row);
    if (r.PageBreak != pbNone) {
      TCanvasPen pen = canvas.GetPen();
      pen.Color = clRed;
      pen.Width = 1;
      switch (r.PageBreak) {
        case pbAutomatic: pen.Style = psDot; break;
        case pbManual: pen.Style = psDash; break;
        case pbManualAlt: pen.Style = psDashDot; break;
        default: break;  // the repeated kind keeps the style drawn last
      }
      canvas.SetPen(pen);
      canvas.MoveTo(left, top);
      canvas.LineTo(right, top);
      if (r.PageBreak == pbManual) {
        canvas.MoveTo(left, top + 1);
        canvas.LineTo(right, top + 1);
      }
    }
    for (int page = 1; page <= kMarkedColPages; ++page) {
      const TPoint cols = GetPageCols(row, page);
      if (cols.X == 0) break;
      const auto shown = std::find_if(colBands.begin(), colBands.end(),
                                      [&](const TFastBand& b) { return b.Index == cols.Y; });
      if (shown == colBands.end() || !IsCellBand(*shown, GetMaxCol())) continue;
      const int x = shown->Offset + shown->Full;
      canvas.SetPen(TCanvasPen{clRed, 1, psDot});
      canvas.MoveTo(x, top);
      canvas.LineTo(x, top + band.Full);
    }
  }
}

}  // namespace tarq
