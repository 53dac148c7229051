/*
 * Prints a TFastGrid one page per PrintPage call: BeginPrint settles the job's cell area and marks
 * the grid as printing, each call draws one column page of one band of rows, and EndPrint clears
 * the area and the mark. RowsFit fills heights_ and the drawing code reads only those heights, so
 * fitting comes before drawing on every page. The job's Area.Top and ColPage carry the position
 * from one call to the next.
 */
#include "printing/gridprinter.h"

#include <algorithm>

#include "grid/borderpainter.h"
#include "grid/dimension.h"
#include "grid/fastgrid.h"
#include "grid/range.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

// Room the value of a cell leaves to its padding.
constexpr int kCellPadding = 8;
// A range printed narrower than this is left out; its borders are not.
constexpr int kNarrowestPrinted = 5;

TPixelRect Intersect(const TPixelRect& a, const TPixelRect& b) {
  return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}

// Only ranges that are TFastRange count; other range kinds on the row are ignored.
bool RowHasPrintContent(const TFastRow& row) {
  return std::any_of(row.Ranges.begin(), row.Ranges.end(), [](TFastRangeBase* base) {
    auto* range = dynamic_cast<TFastRange*>(base);
    return range && range->HasPrintContent();
  });
}

}  // namespace

// Only a job begun and never ended leaves the mark set; after EndPrint printing_ is false and this
// does nothing.
TGridPrinter::~TGridPrinter() {
  if (!printing_) return;
  grid_.SetPrinting(false);
  grid_.SetPrintPage(0);
}

TPoint TGridPrinter::GetPageSize() {
  // The scale is kept at 1 or more so it never divides by zero; at 100 sizes stay as they are, at
  // 150 a width of 9000 becomes 6000.
  const int scale = std::max(grid_.GetPrintScale(), 1);
  return {MulDiv(grid_.GetPageWidth(), 100, scale), MulDiv(grid_.GetPageHeight(), 100, scale)};
}

TPrintOptions* TGridPrinter::BeginPrint(TPrintOptions* options, int topRowHeight) {
  // Without options the job is a new one owned by own_; EndPrint frees it, so the returned pointer
  // must not be used after that.
  if (!options) {
    own_ = std::make_unique<TPrintOptions>();
    options = own_.get();
  }
  TRect& area = options->Area;
  // A zero left edge marks an area never set: it then starts at row 1, column 1, whatever Top
  // held.
  if (area.Left == 0) {
    area.Left = 1;
    area.Top = 1;
  }
  topHeight_ = topRowHeight;
  singleDone_ = false;
  jobPage_ = 0;
  options->ExtraRow = 0;
  grid_.SetPrinting(true);
  printing_ = true;
  // With no right edge the area is measured: the bottom is the last row holding any range, the
  // right the farthest right edge of a range with print content, never left of Left.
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
  // On a grid with no rows Bottom ends at 0, below Top, so the first PrintPage finds nothing to
  // print.
  area.Left = std::clamp(area.Left, 1, std::max(grid_.GetMaxCol(), 1));
  area.Right = std::clamp(area.Right, area.Left, std::max(grid_.GetMaxCol(), 1));
  area.Top = std::max(area.Top, 1);
  area.Bottom = std::min(std::max(area.Bottom, area.Top), grid_.GetMaxRow());
  options->ColPage = 1;
  return options;
}

void TGridPrinter::EndPrint(TPrintOptions* job) {
  // Zeroing the area makes a later BeginPrint with the same options measure it again.
  if (job) job->Area = TRect{0, 0, 0, 0};
  if (job == own_.get()) own_.reset();
  heights_.clear();
  headerRows_.clear();
  topHeight_ = 0;
  grid_.SetPrinting(false);
  grid_.SetPrintPage(0);
  printing_ = false;
}

std::vector<int> TGridPrinter::Columns(TPoint span) const {
  std::vector<int> cols;
  if (span.X != 0)
    for (int col = span.X; col <= span.Y; ++col) cols.push_back(col);
  return cols;
}

std::vector<int> TGridPrinter::RowColumns(int row, int colPage) {
  const TPoint repeated = grid_.GetRepeatedCols(row, colPage);
  std::vector<int> cols = Columns(repeated);
  // Repeated columns come first, then the page's columns outside that span: repeated 1 to 2 with
  // page columns 6 to 9 gives 1, 2, 6, 7, 8, 9.
  for (int col : Columns(grid_.GetPageCols(row, colPage)))
    if (col < repeated.X || col > repeated.Y) cols.push_back(col);
  return cols;
}

int TGridPrinter::PrintRowHeight(int row) const {
  const auto found = heights_.find(row);
  // Rows not fitted for the current page read as 0, which drawing takes as not printed.
  return found != heights_.end() ? found->second : 0;
}

int TGridPrinter::CellNeed(TCanvas& canvas, int row, const std::vector<int>& cols) {
  int need = 0;
  for (TFastRangeBase* base : grid_.GetRow(row).Ranges) {
    auto* range = dynamic_cast<TFastRange*>(base);
    // Only ranges ending on this row are measured, so what a merged range needs beyond its upper
    // rows falls on its bottom row.
    if (!range || range->Rect.Bottom != row) continue;
    int width = 0;
    for (int col : cols)
      if (col >= range->Rect.Left && col <= range->Rect.Right) width += grid_.GetPrintColWidth(col);
    if (width == 0) continue;
    int above = 0;
    for (int r = range->Rect.Top; r < row; ++r) above += PrintRowHeight(r);
    // Rows above without a fitted height count as 0: a range over rows 3 to 4 needing 50, with row
    // 3 fitted at 20, asks 30 of row 4.
    need = std::max(need, range->GetPrintHeight(canvas, width - kCellPadding) - above);
  }
  return need;
}

int TGridPrinter::FitRow(TCanvas& canvas, int row, int colPage, int& contentWidth) {
  const std::vector<int> cols = RowColumns(row, colPage);
  int width = 0;
  for (int col : cols) width += grid_.GetPrintColWidth(col);
  contentWidth = std::max(contentWidth, width);
  return std::max(grid_.GetPrintRowFloor(row), CellNeed(canvas, row, cols));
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

std::vector<int> TGridPrinter::HeaderRows(int first) {
  int content = std::max(first, 1);
  while (content <= grid_.GetMaxRow() && !RowHasPrintContent(grid_.GetRow(content))) ++content;
  std::vector<int> rows;
  if (content > grid_.GetMaxRow()) return rows;
  // Walking up, rows of kind 1 gather in top-down order, kind 2 ends the search, and any other row
  // ends it only once a header was found: rows 1 and 2 of kind 1, row 3 of another kind and
  // content from row 4 give 1, 2.
  for (int row = content - 1; row >= 1; --row) {
    const int kind = grid_.GetRow(row).GetPrintHeaderKind();
    if (kind == 2) break;
    if (kind == 1) rows.insert(rows.begin(), row);
    else if (!rows.empty()) break;
  }
  return rows;
}

int TGridPrinter::RowsFit(TCanvas& canvas, int available, int first, int colPage, int& contentWidth) {
  headerRows_ = HeaderRows(first);
  int headerHeight = 0;
  for (int row : headerRows_) {
    const TFastRow& r = grid_.GetRow(row);
    int unused = 0;
    const int height = r.GetVisible() && r.GetPrint() ? FitRow(canvas, row, colPage, unused) : 0;
    heights_[row] = height;
    headerHeight += height;
  }
  bool headerTaken = false;
  bool kept = false;
  int row = first;
  // Fitting stops when the height runs out, past the grid's last row, or at a row that must start
  // a page; first is never taken as a forced start.
  while (available > 0 && row <= grid_.GetMaxRow() && (row == first || !ForcedStart(row))) {
    const TFastRow& r = grid_.GetRow(row);
    if (!r.GetVisible() || !r.GetPrint()) {
      heights_[row] = 0;
      ++row;
      continue;
    }
    if (!headerTaken) {
      available -= headerHeight;
      headerTaken = true;
    }
    const int height = FitRow(canvas, row, colPage, contentWidth);
    available -= height;
    // A row leaving less than 1 unit waits for the next page unless no row was kept yet, so the
    // first printing row always stays: with 100 available, rows of 60 and 40 keep only the 60.
    if (available < 1 && kept) break;
    heights_[row] = height;
    kept = true;
    ++row;
  }
  // With no printing row the header rows are dropped too, so a band of hidden rows carries no
  // headers.
  if (!headerTaken) {
    for (int header : headerRows_) heights_.erase(header);
    headerRows_.clear();
  }
  return row;
}

bool TGridPrinter::DrawCells(TCanvas& canvas, const std::vector<int>& cols, const std::vector<int>& rows,
                             TPixelPoint origin, TPass& pass) {
  if (cols.empty() || rows.empty()) return false;
  std::vector<int> xs{origin.X};
  // Column edges scale by Factor in thousandths (at 1500 a column 600 wide draws 900); row heights
  // are not scaled.
  for (int col : cols) xs.push_back(xs.back() + MulDiv(grid_.GetPrintColWidth(col), pass.Factor, 1000));
  std::vector<int> ys{origin.Y};
  for (int row : rows) ys.push_back(ys.back() + PrintRowHeight(row));
  // A row taller than the page is cut at the page's foot.
  const TPixelRect target{origin.X, origin.Y, xs.back(), std::min(ys.back(), pass.Bottom)};
  if (target.IsEmpty()) return false;
  auto colIndex = [&](int col) {
    const auto at = std::find(cols.begin(), cols.end(), col);
    return at == cols.end() ? -1 : static_cast<int>(at - cols.begin());
  };
  TBorderPainter borders;
  borders.HideGridLines = !pass.GridLines;
  bool drawn = false;
  {
    TCanvasClip clipped(canvas, {canvas.WorldToDevice({target.Left, target.Top, target.Right + 1, target.Bottom + 1})});
    for (size_t j = 0; j < rows.size(); ++j) {
      const int row = rows[j];
      if (PrintRowHeight(row) == 0) continue;
      for (size_t i = 0; i < cols.size(); ++i) {
        TRect merged{};
        // The merged rectangle leads to the range at its top-left corner, so every cell of a
        // merged range finds the same range.
        grid_.GetMergedRect(TPoint{cols[i], row}, merged);
        TFastRange* range = grid_.RangeAt(TPoint{merged.Left, merged.Top});
        const TPixelRect cell{xs[i], ys[j], xs[i + 1], ys[j + 1]};
        if (!range) {
          if (pass.GridLines) {
            borders.AddBorders(nullptr, cell, bdAll, 0);
            drawn = true;
          }
          continue;
        }
        // Done is shared by the whole pass, so a range met again in another cell, the repeated
        // columns or the header rows is drawn once.
        if (!pass.Done.insert(range).second) continue;
        // The range reaches over its columns and rows that print here.
        TPixelRect rect = cell;
        // Columns of the range that do not print here, and rows without fitted height, add
        // nothing, so a range begun on an earlier page starts at this page's row.
        for (int col = range->Rect.Left; col < cols[i]; ++col)
          if (const int at = colIndex(col); at >= 0) rect.Left -= xs[at + 1] - xs[at];
        for (int col = cols[i] + 1; col <= range->Rect.Right; ++col)
          if (const int at = colIndex(col); at >= 0) rect.Right += xs[at + 1] - xs[at];
        for (int r = range->Rect.Top; r < row; ++r) rect.Top -= PrintRowHeight(r);
        for (int r = row + 1; r <= range->Rect.Bottom; ++r) rect.Bottom += PrintRowHeight(r);
        rect = Intersect(rect, target);
        if (rect.Width() > kNarrowestPrinted) range->PrintCell(canvas, rect);
        borders.AddBorders(&range->GetStyle(), rect, bdAll, 0);
        drawn = drawn || range->HasPrintContent();
      }
    }
  }
  // Borders are collected over all cells and drawn after the contents, with the clip one unit
  // wider on each side so lines on the target's edges are kept.
  if (drawn) {
    TCanvasClip clipped(canvas, {canvas.WorldToDevice({target.Left - 1, target.Top - 1, target.Right + 2, target.Bottom + 2})});
    borders.Flush(canvas);
  }
  return drawn;
}

bool TGridPrinter::DrawRows(TCanvas& canvas, const std::vector<int>& rows, int colPage, int y0, TPass& pass) {
  bool drawn = false;
  int y = y0;
  for (size_t i = 0; i < rows.size();) {
    const TPoint repeated = grid_.GetRepeatedCols(rows[i], colPage);
    size_t end = i + 1;
    while (end < rows.size() && grid_.GetRepeatedCols(rows[end], colPage) == repeated) ++end;
    const std::vector<int> run(rows.begin() + static_cast<std::ptrdiff_t>(i), rows.begin() + static_cast<std::ptrdiff_t>(end));
    const std::vector<int> left = Columns(repeated);
    std::vector<int> page;
    for (int col : Columns(grid_.GetPageCols(rows[i], colPage)))
      if (col < repeated.X || col > repeated.Y) page.push_back(col);
    int leftWidth = 0;
    for (int col : left) leftWidth += MulDiv(grid_.GetPrintColWidth(col), pass.Factor, 1000);
    // The call comes before the or, so the page columns are drawn even when the repeated ones
    // already were.
    drawn = DrawCells(canvas, left, run, {0, y}, pass) || drawn;
    drawn = DrawCells(canvas, page, run, {leftWidth, y}, pass) || drawn;
    for (int row : run) y += PrintRowHeight(row);
    i = end;
  }
  return drawn;
}

bool TGridPrinter::PrintSinglePage(TCanvas& canvas, TPrintOptions& job, int& height) {
  // One page per job: the area stays as it is and the next call ends the job.
  if (singleDone_) return false;
  singleDone_ = true;
  grid_.SetPrintPage(1);
  const TRect& area = job.Area;
  heights_.clear();
  std::vector<int> rows;
  int total = 0;
  // Rows take the grid's own print height, not what their values need, and nothing is scaled, cut
  // at the foot or repeated.
  for (int row = area.Top; row <= area.Bottom; ++row) {
    const TFastRow& r = grid_.GetRow(row);
    heights_[row] = r.GetVisible() && r.GetPrint() ? grid_.GetPrintRowHeight(row) : 0;
    total += heights_[row];
    rows.push_back(row);
  }
  TPass pass;
  pass.GridLines = job.PrintGridLines != 0;
  if (DrawCells(canvas, Columns(TPoint{area.Left, area.Right}), rows, {0, topHeight_}, pass))
    height += topHeight_ + total;
  topHeight_ = 0;
  return true;
}

bool TGridPrinter::PrintPage(int /*pageNo*/, TCanvas& canvas, TPrintOptions* job, int& height) {
  TRect& area = job->Area;
  if (area.Bottom < area.Top || area.Top > grid_.GetMaxRow()) return false;
  if (job->SinglePage) return PrintSinglePage(canvas, *job, height);
  const TPoint page = GetPageSize();
  const int first = area.Top;
  // Cells may print differently on later pages of the job, so they are
  // measured and drawn knowing the page.
  grid_.SetPrintPage(++jobPage_);
  const int available = page.Y - topHeight_;
  // On a band's first column page the rows are fitted on every column page and the band ends at
  // the smallest result, so all column pages carry the same rows.
  if (job->ColPage == 1) {
    heights_.clear();
    int pages = 1;
    while (grid_.GetPageCols(first, pages).Y != grid_.GetMaxCol() && grid_.GetPageCols(first, pages + 1).X != 0)
      ++pages;
    bandEnd_ = grid_.GetMaxRow() + 1;
    for (int p = pages; p >= 1; --p) {
      int width = 0;
      bandEnd_ = std::min(bandEnd_, RowsFit(canvas, available, first, p, width));
    }
    bandEnd_ = std::min(std::max(bandEnd_, first + 1), area.Bottom + 1);
  }
  heights_.clear();
  int width = 0;
  RowsFit(canvas, available, first, job->ColPage, width);
  TPass pass;
  pass.GridLines = job->PrintGridLines != 0;
  pass.Bottom = page.Y;
  const int pageWidth = grid_.GetPageWidth();
  // Content narrower than the page but wider than a fifth of it is stretched to the page width:
  // 6000 on 9000 gives Factor 1500; the second test also keeps a zero width out of the division.
  if (width < pageWidth && pageWidth / 5 < width) pass.Factor = MulDiv(pageWidth, 1000, width);
  std::vector<int> band;
  for (int row = first; row < bandEnd_; ++row) band.push_back(row);
  // Page headers and footers print with the first column page of a band only.
  if (job->ColPage > 1) {
    for (int row : band)
      if (grid_.GetRow(row).IsHeaderOrFooter()) heights_[row] = 0;
    for (int row : headerRows_)
      if (grid_.GetRow(row).IsHeaderOrFooter()) heights_[row] = 0;
  }
  int headerHeight = 0;
  for (int row : headerRows_) headerHeight += PrintRowHeight(row);
  int bandHeight = 0;
  for (int row : band) bandHeight += PrintRowHeight(row);
  // The header rows go below the height taken by earlier content, not over it.
  if (DrawRows(canvas, band, job->ColPage, topHeight_ + headerHeight, pass)) {
    if (headerHeight > 0) DrawRows(canvas, headerRows_, job->ColPage, topHeight_, pass);
    // When the band drew nothing, no headers print and no height is added, yet the page still
    // counts as printed.
    height += topHeight_ + headerHeight + bandHeight;
  }
  topHeight_ = 0;
  const TPoint cols = grid_.GetPageCols(first, job->ColPage);
  // The band's last column page, or one with no columns, moves the top to the next band; otherwise
  // the next call prints the next column page.
  if (cols.X == 0 || cols.Y == grid_.GetMaxCol()) {
    area.Top = bandEnd_;
    job->ColPage = 1;
  } else {
    ++job->ColPage;
  }
  return true;
}

}  // namespace tarq
