#include "printing/gridprinter.h"

#include <algorithm>
#include <set>

#include "grid/borderpainter.h"
#include "grid/dimension.h"
#include "grid/fastgrid.h"
#include "grid/range.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

// Room the value of a cell leaves to its padding.
constexpr int kCellPadding = 8;

}  // namespace

TPoint TGridPrinter::GetPageSize() {
  const int scale = std::max(grid_.GetPrintScale(), 1);
  return {MulDiv(grid_.GetPageWidth(), 100, scale), MulDiv(grid_.GetPageHeight(), 100, scale)};
}

TPrintOptions* TGridPrinter::BeginPrint(TPrintOptions* options, int topRowHeight) {
  if (!options) {
    own_ = std::make_unique<TPrintOptions>();
    options = own_.get();
  }
  TRect& area = options->Area;
  if (area.Left == 0) {
    area.Left = 1;
    area.Top = 1;
  }
  topHeight_ = topRowHeight;
  options->ExtraRow = 0;
  if (area.Right == 0) {
    area.Right = area.Left;
    area.Bottom = 0;
    for (int row = 1; row <= grid_.GetMaxRow(); ++row)
      if (!grid_.GetRow(row).Ranges.empty()) area.Bottom = row;
    for (int row = area.Top; row <= area.Bottom; ++row)
      for (TFastRangeBase* base : grid_.GetRow(row).Ranges)
        if (auto* range = dynamic_cast<TFastRange*>(base); range && range->HasPrintContent())
          area.Right = std::max(area.Right, range->Rect.Right);
  }
  area.Left = std::clamp(area.Left, 1, std::max(grid_.GetMaxCol(), 1));
  area.Right = std::clamp(area.Right, area.Left, std::max(grid_.GetMaxCol(), 1));
  area.Top = std::max(area.Top, 1);
  area.Bottom = std::min(std::max(area.Bottom, area.Top), grid_.GetMaxRow());
  options->ColPage = 1;
  return options;
}

void TGridPrinter::EndPrint(TPrintOptions* job) {
  if (job) job->Area = TRect{0, 0, 0, 0};
  if (job == own_.get()) own_.reset();
  heights_.clear();
  topHeight_ = 0;
}

std::vector<int> TGridPrinter::PageColumns(int row, int colPage) {
  std::vector<int> cols;
  const TPoint repeated = grid_.GetRepeatedCols(row, colPage);
  if (repeated.X != 0)
    for (int col = repeated.X; col <= repeated.Y; ++col) cols.push_back(col);
  const TPoint page = grid_.GetPageCols(row, colPage);
  if (page.X != 0)
    for (int col = page.X; col <= page.Y; ++col)
      if (std::find(cols.begin(), cols.end(), col) == cols.end()) cols.push_back(col);
  return cols;
}

int TGridPrinter::PrintRowHeight(int row) const {
  const auto found = heights_.find(row);
  return found != heights_.end() ? found->second : 0;
}

int TGridPrinter::CellNeed(TCanvas& canvas, int row, const std::vector<int>& cols) {
  int need = 0;
  for (TFastRangeBase* base : grid_.GetRow(row).Ranges) {
    auto* range = dynamic_cast<TFastRange*>(base);
    if (!range || range->Rect.Bottom != row) continue;
    int width = 0;
    for (int col : cols)
      if (col >= range->Rect.Left && col <= range->Rect.Right) width += grid_.GetPrintColWidth(col);
    if (width == 0) continue;
    int above = 0;
    for (int r = range->Rect.Top; r < row; ++r) above += PrintRowHeight(r);
    need = std::max(need, range->GetPrintHeight(canvas, width - kCellPadding) - above);
  }
  return need;
}

bool TGridPrinter::ForcedStart(int row) {
  const int kind = grid_.GetRow(row).PageBreak;
  if (kind == pbManual) return true;
  if (kind != pbKind4) return false;
  // A repeated break starts a page after its first row since the start or
  // since the last manual break.
  for (int r = row - 1; r >= 1; --r) {
    if (grid_.GetRow(r).PageBreak == pbManual) return false;
    if (grid_.GetRow(r).PageBreak == pbKind4) return true;
  }
  return false;
}

int TGridPrinter::RowsFit(TCanvas& canvas, int available, int first, int colPage, int& contentWidth) {
  const std::vector<int> cols = PageColumns(first, colPage);
  int width = 0;
  for (int col : cols) width += grid_.GetPrintColWidth(col);
  int row = first;
  while (available > 0 && row <= grid_.GetMaxRow() && (row == first || !ForcedStart(row))) {
    const TFastRow& r = grid_.GetRow(row);
    int height = 0;
    if (r.GetVisible() && r.GetPrint()) {
      contentWidth = std::max(contentWidth, width);
      height = std::max(grid_.GetDefaultRowHeight(), CellNeed(canvas, row, cols));
    }
    available -= height;
    if (available < 1 && height > 0) break;
    heights_[row] = height;
    ++row;
  }
  return row;
}

void TGridPrinter::DrawBand(TCanvas& canvas, int first, int end, int colPage, int y0, int factor, bool gridLines) {
  const std::vector<int> cols = PageColumns(first, colPage);
  std::vector<int> xs{0};
  for (int col : cols) xs.push_back(xs.back() + MulDiv(grid_.GetPrintColWidth(col), factor, 1000));
  auto colIndex = [&](int col) {
    const auto at = std::find(cols.begin(), cols.end(), col);
    return at == cols.end() ? -1 : static_cast<int>(at - cols.begin());
  };
  std::vector<int> ys{y0};
  for (int row = first; row < end; ++row) ys.push_back(ys.back() + PrintRowHeight(row));
  const TClipRegion clip{canvas.WorldToDevice({0, y0, xs.back() + 1, ys.back() + 1})};
  TCanvasClip clipped(canvas, clip);
  TBorderPainter borders;
  borders.HideGridLines = !gridLines;
  std::set<const TFastRange*> done;
  for (int row = first; row < end; ++row) {
    if (PrintRowHeight(row) == 0) continue;
    for (size_t i = 0; i < cols.size(); ++i) {
      TRect merged{};
      grid_.GetMergedRect(TPoint{cols[i], row}, merged);
      TFastRange* range = grid_.RangeAt(TPoint{merged.Left, merged.Top});
      const TPixelRect cell{xs[i], ys[row - first], xs[i + 1], ys[row - first + 1]};
      if (!range) {
        if (gridLines) borders.AddBorders(nullptr, cell, bdAll, 0);
        continue;
      }
      if (!done.insert(range).second) continue;
      // The range's printed rectangle reaches over its columns and rows on
      // this page only.
      TPixelRect rect = cell;
      for (int col = range->Rect.Left; col < cols[i]; ++col)
        if (const int at = colIndex(col); at >= 0) rect.Left -= xs[at + 1] - xs[at];
      for (int col = cols[i] + 1; col <= range->Rect.Right; ++col)
        if (const int at = colIndex(col); at >= 0) rect.Right += xs[at + 1] - xs[at];
      for (int r = range->Rect.Top; r < row; ++r) rect.Top -= PrintRowHeight(r);
      for (int r = row + 1; r <= range->Rect.Bottom && r < end; ++r) rect.Bottom += PrintRowHeight(r);
      if (rect.Width() > 5) range->PrintCell(canvas, rect);
      borders.AddBorders(&range->GetStyle(), rect, bdAll, 0);
    }
  }
  canvas.SelectClipRegion(nullptr);
  const TClipRegion wider{canvas.WorldToDevice({-1, y0 - 1, xs.back() + 2, ys.back() + 2})};
  canvas.SelectClipRegion(&wider);
  borders.Flush(canvas);
}

bool TGridPrinter::PrintPage(int /*pageNo*/, TCanvas& canvas, TPrintOptions* job, int& height) {
  TRect& area = job->Area;
  if (area.Bottom < area.Top || area.Top > grid_.GetMaxRow()) return false;
  const TPoint page = GetPageSize();
  const int first = area.Top;
  if (job->ColPage == 1) {
    heights_.clear();
    int pages = 1;
    while (grid_.GetPageCols(first, pages).Y != grid_.GetMaxCol() && grid_.GetPageCols(first, pages + 1).X != 0)
      ++pages;
    bandEnd_ = grid_.GetMaxRow() + 1;
    for (int p = pages; p >= 1; --p) {
      int width = 0;
      bandEnd_ = std::min(bandEnd_, RowsFit(canvas, page.Y - topHeight_, first, p, width));
    }
    bandEnd_ = std::min(std::max(bandEnd_, first + 1), area.Bottom + 1);
  }
  heights_.clear();
  int width = 0;
  RowsFit(canvas, page.Y - topHeight_, first, job->ColPage, width);
  int factor = 1000;
  const int pageWidth = grid_.GetPageWidth();
  if (width < pageWidth && pageWidth / 5 < width) factor = MulDiv(pageWidth, 1000, width);
  DrawBand(canvas, first, bandEnd_, job->ColPage, topHeight_, factor, job->PrintGridLines != 0);
  int bandHeight = 0;
  for (int row = first; row < bandEnd_; ++row) bandHeight += PrintRowHeight(row);
  height += topHeight_ + bandHeight;
  topHeight_ = 0;
  const TPoint cols = grid_.GetPageCols(first, job->ColPage);
  if (cols.X == 0 || cols.Y == grid_.GetMaxCol()) {
    area.Top = bandEnd_;
    job->ColPage = 1;
  } else {
    ++job->ColPage;
  }
  return true;
}

}  // namespace tarq
