/*
 * Turns a grid's sizes and scroll position into two ordered lists of pixel bands, columns and
 * rows, and answers pixel and cell queries from them. Layout picks the first and last scrolling
 * index through an axis's fit functions and adds the kept bands before and after them, a partial
 * band with the leftover room, and the lead and trailing bands. Calls that change the rows lay out
 * rows before columns, because the frozen and fixed columns come from the column levels of the row
 * bands laid out last. The queries read the band lists the last layout left.
 */
#include "grid/fastview.h"

#include <algorithm>

namespace tarq {

namespace {

// How many fits Iterate runs before it gives up waiting for a fixed point.
constexpr int kMaxFits = 6;

bool Contains(const std::vector<int>& values, int value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Sum of Visible over the bands with any of flags, or with none of them
// when invert.
int SumVisible(const std::vector<TFastBand>& bands, uint16_t flags, bool invert = false) {
  int sum = 0;
  for (const TFastBand& band : bands)
    if (((band.Flags & flags) != 0) != invert) sum += band.Visible;
  return sum;
}

// Compares the band [offset, offset + full) with the clip widened by one pixel on each side:
// offset 10, full 20 meets low 30, since 30 is still above the band's end less one.
bool Meets(int offset, int full, int low, int high) { return offset < high + 1 && offset + full > low - 1; }

}  // namespace

TFastView::TFastView(IGrid& grid) : grid_(grid), headers_(std::make_unique<TFastHeaders>()) {}

void TFastView::Changed() {
  if (OnChange) OnChange();
}

// ---- Operations -------------------------------------------------------------

void TFastView::SetClientWidth(int width) {
  // Only columns are laid out again, since RowSize depends on the height and not on the width.
  ClientWidth = width;
  LayoutCols(false, FirstScrollCol());
  Changed();
}

void TFastView::SetClientHeight(int height) {
  ClientHeight = height;
  // Row sizes are cut to the client height, so rows come first and then columns for the new row
  // bands.
  LayoutRows(false, FirstScrollRow());
  LayoutCols(false, FirstScrollCol());
  Changed();
}

void TFastView::SetMargins(const TRect& margins) {
  LeadWidth = margins.Left;
  LeadHeight = margins.Top;
  TrailWidth = margins.Right;
  TrailHeight = margins.Bottom;
  LayoutRows(false, FirstScrollRow());
  LayoutCols(false, FirstScrollCol());
  Changed();
}

void TFastView::ScrollToCol(int col) {
  // Only the lower end is clamped here; with ClampToEnd, Layout keeps the first column from going
  // past the one that ends at the last column.
  LayoutCols(false, std::max(col, 1));
  Changed();
}

void TFastView::ScrollToRow(int row) {
  LayoutRows(false, std::max(row, 1));
  LayoutCols(false, FirstScrollCol());
  Changed();
}

void TFastView::ScrollToLastCol(int col) {
  int cols = 0, rows = 0;
  grid_.GetSize(cols, rows);
  // A last column beyond the grid is cut to its column count before the backward fit.
  LayoutCols(true, std::min(col, cols));
  Changed();
}

void TFastView::ScrollToLastRow(int row) {
  int cols = 0, rows = 0;
  grid_.GetSize(cols, rows);
  LayoutRows(true, std::min(row, rows));
  LayoutCols(false, FirstScrollCol());
  Changed();
}

void TFastView::Refresh() {
  // Does nothing while any BeginUpdate is open.
  if (updateCount_ > 0) return;
  LayoutRows(false, FirstScrollRow());
  LayoutCols(false, FirstScrollCol());
  Changed();
}

void TFastView::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate returns without laying out.
  if (updateCount_ <= 0) return;
  --updateCount_;
  LayoutRows(false, FirstScrollRow());
  LayoutCols(false, FirstScrollCol());
  Changed();
}

// ---- Reading the bands ------------------------------------------------------

namespace {

int FirstFlagged(const std::vector<TFastBand>& bands, uint16_t flag) {
  for (const TFastBand& band : bands)
    if (band.Flags & flag) return band.Index;
  // Empty bands, as before the first layout, give 1, so a relayout starts from the top.
  return 1;
}

int LastFlagged(const std::vector<TFastBand>& bands, uint16_t flag) {
  for (auto it = bands.rbegin(); it != bands.rend(); ++it)
    if (it->Flags & flag) return it->Index;
  return 1;
}

int BandAt(const std::vector<TFastBand>& bands, int pos) {
  for (const TFastBand& band : bands)
    if (band.Offset <= pos && pos < band.Offset + band.Visible) return band.Index;
  // The lead band has index 0 too, so a pixel in it also yields 0.
  return 0;
}

bool InBand(const std::vector<TFastBand>& bands, int index, uint16_t excluded) {
  return std::any_of(bands.begin(), bands.end(), [&](const TFastBand& band) {
    return band.Index == index && (band.Flags & excluded) == 0;
  });
}

}  // namespace

int TFastView::FirstScrollCol() const { return FirstFlagged(colBands_, bfFirstScrollCol); }
int TFastView::FirstScrollRow() const { return FirstFlagged(rowBands_, bfFirstScrollRow); }
int TFastView::LastScrollCol() const { return LastFlagged(colBands_, bfLastScrollCol); }
int TFastView::LastScrollRow() const { return LastFlagged(rowBands_, bfLastScrollRow); }
int TFastView::ColAt(int x) const { return BandAt(colBands_, x); }
int TFastView::RowAt(int y) const { return BandAt(rowBands_, y); }

int TFastView::BandPosition(const std::vector<TFastBand>& bands, int index, bool cols) {
  int pos = 0;
  size_t i = 0;
  // Relies on the bands being in ascending index order: lead 0, kept before, scrolling, partial,
  // kept after, trail.
  for (; i < bands.size() && bands[i].Index < index; ++i) pos += bands[i].Visible;
  if (i < bands.size() && bands[i].Index == index) return pos;
  const auto sum = [&](int from, int to) { return cols ? SumColWidths(from, to) : SumRowSizes(from, to); };
  if (i == bands.size() || bands[i].Index == kTrailIndex) {
    // Beyond the last band: the columns between it and index follow it.
    const int lastIndex = i > 0 ? bands[i - 1].Index : 0;
    // After column 6 as the last band, column 9 starts at its end plus the widths of 7 and 8. When
    // index follows directly, the sum runs from a higher to a lower index and adds nothing.
    return pos + sum(lastIndex + 1, index - 1);
  }
  // Before the band reached, which starts at pos: scrolled out or hidden
  // under a band in front of it.
  return pos - sum(index, bands[i].Index - 1);
}

TPixelRect TFastView::GetCellBounds(TPoint cell, int flags) {
  int cols = 0, rows = 0;
  grid_.GetSize(cols, rows);
  TPixelRect rect;
  // A cell outside the grid leaves that axis at the rectangle's default values.
  if (cell.X >= 1 && cell.X <= cols) {
    rect.Left = BandPosition(colBands_, cell.X, true);
    rect.Right = (flags & 1) ? ClientWidth : rect.Left + grid_.GetColWidth(cell.X);
  }
  if (cell.Y >= 1 && cell.Y <= rows) {
    rect.Top = BandPosition(rowBands_, cell.Y, false);
    rect.Bottom = (flags & 2) ? ClientHeight : rect.Top + RowSize(cell.Y);
  }
  return rect;
}

TPixelRect TFastView::RangeRectToClient(const TRect& cells) {
  // Starts from the bottom-right cell and steps back over the full sizes of the cells before it in
  // the range.
  TPixelRect rect = GetCellBounds({cells.Right, cells.Bottom}, 0);
  rect.Left -= SumColWidths(cells.Left, cells.Right - 1);
  rect.Top -= SumRowSizes(cells.Top, cells.Bottom - 1);
  // A partial band inside the range took less room than its full size.
  for (const TFastBand& band : colBands_)
    if ((band.Flags & bfPartialCol) && band.Index >= cells.Left && band.Index < cells.Right)
      rect.Left += band.Full - band.Visible;
  for (const TFastBand& band : rowBands_)
    if ((band.Flags & bfPartialRow) && band.Index >= cells.Top && band.Index < cells.Bottom)
      rect.Top += band.Full - band.Visible;
  return rect;
}

bool TFastView::IsCellInView(const TRect& cells) const {
  // Scrolling bands carry no flags or only the first and last flags, so they pass along with the
  // kept bands.
  return InBand(rowBands_, cells.Top, bfLeadRow | bfTrailRow | bfPartialRow) &&
         InBand(colBands_, cells.Left, bfLeadCol | bfTrailCol | bfPartialCol);
}

// The lead and trailing bands are passed as well, with indexes 0 and kTrailIndex. Each cell
// rectangle uses Full, so a partial cell reaches past its visible room.
void TFastView::ForEachCell(const TPixelRect* clip, const TCellProc& proc) const {
  for (const TFastBand& row : rowBands_) {
    if (clip && !Meets(row.Offset, row.Full, clip->Top, clip->Bottom)) continue;
    for (const TFastBand& col : colBands_) {
      if (clip && !Meets(col.Offset, col.Full, clip->Left, clip->Right)) continue;
      proc(col.Index, row.Index, TPixelRect{col.Offset, row.Offset, col.Offset + col.Full, row.Offset + row.Full},
           static_cast<uint16_t>(row.Flags | col.Flags));
    }
  }
}

// ---- Painting areas ---------------------------------------------------------

namespace {

// The partial column and the partial row are not included, so they count toward the body.
constexpr uint16_t kNotScrollingCol = bfLeadCol | bfTrailCol | bfFrozenCol | bfFixedCol;
constexpr uint16_t kNotScrollingRow = bfLeadRow | bfTrailRow | bfHeaderRow | bfFooterRow;

}  // namespace

TPixelRect TFastView::BodyRect() const {
  // With a lead width of 40 and frozen columns 100 wide, the body starts at x 140. Its width is
  // every column band that is neither lead, trail, frozen nor fixed.
  const int left = LeadWidth + SumVisible(colBands_, bfFrozenCol);
  const int top = LeadHeight + SumVisible(rowBands_, bfHeaderRow);
  return {left, top, left + SumVisible(colBands_, kNotScrollingCol, true),
          top + SumVisible(rowBands_, kNotScrollingRow, true)};
}

TPixelRect TFastView::LeftStripRect() const {
  // Every row band but the lead and trail, so header, footer and partial rows are included.
  const int rowsHeight = SumVisible(rowBands_, bfLeadRow | bfTrailRow, true);
  return {LeadWidth, LeadHeight, LeadWidth + SumVisible(colBands_, bfFrozenCol), LeadHeight + rowsHeight};
}

TPixelRect TFastView::RightStripRect() const {
  const TPixelRect body = BodyRect();
  return {body.Right, LeadHeight, body.Right + SumVisible(colBands_, bfFixedCol), body.Bottom};
}

TPixelRect TFastView::TopStripRect() const {
  const TPixelRect body = BodyRect();
  // Starts at x 0, so it spans the lead column as well.
  return {0, LeadHeight, body.Right, body.Top};
}

TPixelRect TFastView::BottomStripRect() const {
  const TPixelRect body = BodyRect();
  return {0, body.Bottom, body.Right, body.Bottom + SumVisible(rowBands_, bfFooterRow)};
}

// ---- Sizes --------------------------------------------------------------------

int TFastView::RowSize(int row) {
  std::vector<int> headers;
  headers_->HeadersAt(row, headers);
  int above = 0;
  for (int header : headers) above += grid_.GetRowHeight(header);
  // ClientHeight 500, lead 20, trail 10 and headers 100 tall leave 500-20-10-100-5 = 365, so a row
  // 400 high is cut to 365. HeadersAt adds nothing while Track is off.
  const int room = ClientHeight - LeadHeight - TrailHeight - above - 5;
  // A view too small for even the headers leaves no room; a negative size
  // would make every following row "fit".
  return std::max(0, std::min(grid_.GetRowHeight(row), room));
}

int TFastView::SumColWidths(int from, int to) {
  int sum = 0;
  // Inclusive; from greater than to gives 0.
  for (int col = from; col <= to; ++col) sum += grid_.GetColWidth(col);
  return sum;
}

int TFastView::SumRowSizes(int from, int to) {
  int sum = 0;
  for (int row = from; row <= to; ++row) sum += RowSize(row);
  return sum;
}

int TFastView::ColsWidth(const std::vector<int>& cols) {
  int sum = 0;
  for (int col : cols) sum += grid_.GetColWidth(col);
  return sum;
}

int TFastView::RowsHeight(const std::vector<int>& rows) {
  int sum = 0;
  for (int row : rows) sum += RowSize(row);
  return sum;
}

// ---- Frozen and fixed columns ---------------------------------------------------

void TFastView::FillColLevels(TFastHeaders& temp, int from, int to) {
  // Stands columns in for rows in a TFastHeaders. Each visible row except lead and trail gives its
  // column levels, and a later row's non-zero level replaces an earlier one for the same column.
  for (const TFastBand& band : rowBands_) {
    if (band.Flags & (bfLeadRow | bfTrailRow)) continue;
    for (int col = from; col <= to; ++col) {
      const int level = grid_.GetColLevel(band.Index, col);
      if (level != 0) temp.SetRowLevel(col, level);
    }
  }
}

std::vector<int> TFastView::FrozenCols(int pos) {
  std::vector<int> cols;
  // The temporary lists have Track on, but the view's own Track setting gates the whole lookup.
  if (!headers_->Track) return cols;
  TFastHeaders temp;
  temp.Track = true;
  FillColLevels(temp, 1, pos);
  temp.HeadersAt(pos, cols);
  // HeadersAt appends by level, not by position, so the columns are sorted left to right.
  std::sort(cols.begin(), cols.end());
  return cols;
}

std::vector<int> TFastView::FixedCols(int pos) {
  std::vector<int> cols;
  if (!headers_->Track) return cols;
  int maxCol = 0, maxRow = 0;
  grid_.GetSize(maxCol, maxRow);
  TFastHeaders temp;
  temp.Track = true;
  // The mirror of FrozenCols: negative levels from pos to the last column give the fixed columns
  // on the right.
  FillColLevels(temp, pos, maxCol);
  temp.FootersAt(pos, cols);
  std::sort(cols.begin(), cols.end());
  return cols;
}

// ---- Fitting ----------------------------------------------------------------------

namespace {

// Forward: how far from first the sizes fill room; the last item (max) never
// counts as fitting. Backward: how far back from last; strict for columns.
template <class Size>
int FitForward(int first, int max, int room, Size size) {
  int c = first;
  while (c < max && size(c) <= room) room -= size(c++);
  // First 3, max 10, room 250 and widths of 100 pass 3 and 4, then stop, and the result is 4. If
  // even the first item does not fit, the result is first - 1.
  return c - 1;
}

template <class Size>
int FitBackward(int last, int room, bool strict, Size size) {
  int c = last;
  while (c > 0 && (strict ? size(c) < room : size(c) <= room)) room -= size(c--);
  // Last 10, room 250 and widths of 100: strict passes 10 and 9, and the result is 9.
  return c + 1;
}

// Repeats fit from the start guess until it returns its guess; after
// kMaxFits unsettled fits the two last answers are split, moved by settle.
template <class Fit>
int Iterate(int guess, int settle, Fit fit) {
  for (int n = 1;; ++n) {
    const int fresh = fit(guess);
    if (fresh == guess) return fresh;
    // If guesses go 5, 7, 5 and so on, the sixth fit ends the loop with the mean of the last two
    // plus settle.
    if (n == kMaxFits) return (guess + fresh) / 2 + settle;
    guess = fresh;
  }
}

}  // namespace

int TFastView::LastColFor(int first) {
  int maxCol = 0, maxRow = 0;
  grid_.GetSize(maxCol, maxRow);
  const int room = ClientWidth - LeadWidth - TrailWidth - ColsWidth(FrozenCols(first));
  const auto width = [this](int col) { return grid_.GetColWidth(col); };
  // The fixed columns depend on where the scroll ends, and the end depends on the room they leave,
  // so the fit repeats. Settle -1 leans the split toward fewer columns.
  return Iterate(first, -1, [&](int guess) {
    return FitForward(first, maxCol, room - ColsWidth(FixedCols(guess)), width);
  });
}

int TFastView::FirstColFor(int last) {
  const int room = ClientWidth - LeadWidth - TrailWidth - ColsWidth(FixedCols(last));
  const auto width = [this](int col) { return grid_.GetColWidth(col); };
  // The frozen columns depend on the first column, which the fit is still finding. Settle 1 leans
  // the split toward a later first column.
  return Iterate(last, 1, [&](int guess) {
    return FitBackward(last, room - ColsWidth(FrozenCols(guess)), true, width);
  });
}

int TFastView::LastRowFor(int first) {
  int maxCol = 0, maxRow = 0;
  grid_.GetSize(maxCol, maxRow);
  std::vector<int> headers;
  headers_->HeadersAt(first, headers);
  const int room = ClientHeight - LeadHeight - TrailHeight - RowsHeight(headers);
  // No footer rows are tracked, so the fit settles at once.
  return FitForward(first, maxRow, room, [this](int row) { return RowSize(row); });
}

int TFastView::FirstRowFor(int last) {
  const int room = ClientHeight - LeadHeight - TrailHeight;
  return Iterate(last, 1, [&](int guess) {
    std::vector<int> headers;
    headers_->HeadersAt(guess, headers);
    // Down to row 1: a grid whose rows all fit shows them all.
    return FitBackward(last, room - RowsHeight(headers), false, [this](int row) { return RowSize(row); });
  });
}

// ---- Layout ---------------------------------------------------------------------

// One direction of the layout: its flags, sizes and fits.
struct TFastView::TAxis {
  // Flags for the lead, kept-before, first scrolling, last scrolling, partial, kept-after and
  // trailing bands, in that order.
  uint16_t Lead, Before, First, Last, Partial, After, Trail;
  int Max;
  int LeadSize, TrailSize;
  // The room between the lead and trailing bands.
  int Room;
  std::function<int(int)> Size;
  std::function<int(int)> LastFor;
  std::function<int(int)> FirstFor;
  // Kept bands before the first and after the last scrolling one, ascending.
  std::function<std::vector<int>(int)> BandsBefore;
  std::function<std::vector<int>(int)> BandsAfter;
};

void TFastView::Layout(std::vector<TFastBand>& bands, const TAxis& axis, bool backward, int position) {
  int first, last;
  if (backward) {
    // A backward layout never ends before the last index that fits when starting from index 1.
    last = std::max(position, axis.LastFor(1));
    first = axis.FirstFor(last);
  } else {
    first = position;
    // Forward scrolling is held back to the first index whose fit reaches Max.
    if (ClampToEnd) first = std::min(first, axis.FirstFor(axis.Max));
    last = axis.LastFor(first);
  }
  const std::vector<int> before = axis.BandsBefore(first);
  const std::vector<int> after = axis.BandsAfter(last);
  int remaining = axis.Room;
  for (int index : before) remaining -= axis.Size(index);
  for (int index : after) remaining -= axis.Size(index);
  for (int index = first; index <= last; ++index) remaining -= axis.Size(index);
  // Room 500 with 460 used leaves 40, so last + 1 gets a partial band 40 wide. It is skipped at
  // Max, when no room is left, or when that index is already a kept band after.
  const int partial = last < axis.Max && remaining >= 1 && !Contains(after, last + 1) ? last + 1 : 0;

  bands.clear();
  int offset = 0;
  const auto add = [&](int index, uint16_t flags, int visible, int full) {
    bands.push_back({index, flags, offset, visible, full});
    // Offsets add up the visible sizes, so the lead band starts at 0 and each band follows the one
    // before.
    offset += visible;
  };
  add(0, axis.Lead, axis.LeadSize, axis.LeadSize);
  for (int index : before) add(index, axis.Before, axis.Size(index), axis.Size(index));
  for (int index = first; index <= last; ++index) {
    uint16_t flags = 0;
    if (index == first) flags |= axis.First;
    if (index == last) flags |= axis.Last;
    add(index, flags, axis.Size(index), axis.Size(index));
  }
  if (partial) add(partial, axis.Partial, remaining, axis.Size(partial));
  for (int index : after) add(index, axis.After, axis.Size(index), axis.Size(index));
  add(kTrailIndex, axis.Trail, axis.TrailSize, axis.TrailSize);
}

void TFastView::LayoutCols(bool backward, int position) {
  int maxCol = 0, maxRow = 0;
  grid_.GetSize(maxCol, maxRow);
  const TAxis axis{bfLeadCol,
                   bfFrozenCol,
                   bfFirstScrollCol,
                   bfLastScrollCol,
                   bfPartialCol,
                   bfFixedCol,
                   bfTrailCol,
                   maxCol,
                   LeadWidth,
                   TrailWidth,
                   ClientWidth - LeadWidth - TrailWidth,
                   [this](int col) { return grid_.GetColWidth(col); },
                   [this](int first) { return LastColFor(first); },
                   [this](int last) { return FirstColFor(last); },
                   [this](int first) { return FrozenCols(first); },
                   [this](int last) { return FixedCols(last); }};
  Layout(colBands_, axis, backward, position);
}

void TFastView::LayoutRows(bool backward, int position) {
  int maxCol = 0, maxRow = 0;
  grid_.GetSize(maxCol, maxRow);
  const TAxis axis{bfLeadRow,
                   bfHeaderRow,
                   bfFirstScrollRow,
                   bfLastScrollRow,
                   bfPartialRow,
                   bfFooterRow,
                   bfTrailRow,
                   maxRow,
                   LeadHeight,
                   TrailHeight,
                   ClientHeight - LeadHeight - TrailHeight,
                   [this](int row) { return RowSize(row); },
                   [this](int first) { return LastRowFor(first); },
                   [this](int last) { return FirstRowFor(last); },
                   [this](int first) {
                     std::vector<int> headers;
                     headers_->HeadersAt(first, headers);
                     // HeadersAt appends by level; the header rows are sorted top to bottom to
                     // keep the bands in index order.
                     std::sort(headers.begin(), headers.end());
                     return headers;
                   },
                   // Footer rows are never tracked.
                   [](int) { return std::vector<int>{}; }};
  Layout(rowBands_, axis, backward, position);
}

}  // namespace tarq
