// Which columns and rows of a grid are on screen and where: the grid's sizes
// and scroll position turned into two ordered lists of pixel bands. Besides
// the scrolling area the view keeps in sight the row-header column and the
// column-header row (the lead bands), tracked header rows, frozen columns on
// the left and fixed columns on the right, a partly visible column or row,
// and a trailing margin. Sizes are unzoomed pixels; the grid applies zoom at
// the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "grid/fastheaders.h"
#include "grid/rect.h"
#include "platform/pixelrect.h"

namespace tarq {

// What the view asks of its grid.
class IGrid {
 public:
  // Pixels; 0 for a hidden column.
  virtual int GetColWidth(int col) const = 0;
  // Pixels; 0 for a hidden row or one out of range.
  virtual int GetRowHeight(int row) const = 0;
  // The column's outline level (a grid may ignore the row).
  virtual int GetColLevel(int row, int col) const = 0;
  // MaxCol and MaxRow.
  virtual void GetSize(int& cols, int& rows) const = 0;
  // The row's page-break kind is the manual one.
  virtual bool IsManualPageBreak(int row) const = 0;

 protected:
  ~IGrid() = default;
};

// Band flags; some apply to columns, some to rows.
enum : uint16_t {
  bfLeadCol = 0x1,
  bfLeadRow = 0x2,
  bfTrailCol = 0x4,
  bfTrailRow = 0x8,
  bfHeaderRow = 0x10,
  bfFooterRow = 0x20,
  bfFrozenCol = 0x40,
  bfFirstScrollCol = 0x80,
  bfLastScrollCol = 0x100,
  bfFirstScrollRow = 0x200,
  bfLastScrollRow = 0x400,
  bfFixedCol = 0x800,
  bfPartialRow = 0x1000,
  bfPartialCol = 0x2000,
};

// Index of the trailing band.
constexpr int kTrailIndex = 2147483647;

// One column or row at a pixel offset. Visible is what it takes in the
// layout; Full its whole size (they differ only for the partial band, whose
// Visible is the room left and may exceed Full).
struct TFastBand {
  int Index = 0;
  uint16_t Flags = 0;
  int Offset = 0;
  int Visible = 0;
  int Full = 0;
};

class TFastView {
 public:
  // Called for each cell: column, row, cell rectangle, row flags | column flags.
  using TCellProc = std::function<void(int col, int row, const TPixelRect& rect, uint16_t flags)>;

  explicit TFastView(IGrid& grid);
  TFastView(const TFastView&) = delete;
  TFastView& operator=(const TFastView&) = delete;

  // Each setter and scroll operation lays out anew and raises OnChange.
  void SetClientWidth(int width);
  void SetClientHeight(int height);
  // Lead width, lead height, trail width, trail height in the four fields.
  void SetMargins(const TRect& margins);
  void ScrollToCol(int col);
  void ScrollToRow(int row);
  void ScrollToLastCol(int col);
  void ScrollToLastRow(int row);
  // Lays out rows then columns from their first positions, outside updates.
  void Refresh();
  void BeginUpdate() { ++updateCount_; }
  // Lays out on every call that ends an update level, not only the last.
  void EndUpdate();

  int FirstScrollCol() const;
  int FirstScrollRow() const;
  int LastScrollCol() const;
  int LastScrollRow() const;
  // First scrolling column and row.
  TPoint GetScrollPos() const { return {FirstScrollCol(), FirstScrollRow()}; }

  // Index of the band under the pixel; 0 when none.
  int ColAt(int x) const;
  int RowAt(int y) const;
  TPoint CellAt(TPoint point) const { return {ColAt(point.X), RowAt(point.Y)}; }

  // Pixel bounds of one cell, also outside the bands (a cell scrolled out to
  // the left starts at a negative x). flags bit 1 stretches the right edge
  // to ClientWidth, bit 2 the bottom to ClientHeight.
  TPixelRect GetCellBounds(TPoint cell, int flags);
  // Pixel rectangle of a range of cells (inclusive, from 1).
  TPixelRect RangeRectToClient(const TRect& cells);
  // The range's top-left cell is in a scrolling, frozen, header or fixed band.
  bool IsCellInView(const TRect& cells) const;
  // Each cell whose bands meet clip widened by 1 (every cell without clip),
  // rows first to last, columns within each row.
  void ForEachCell(const TPixelRect* clip, const TCellProc& proc) const;

  // Painting areas: the scrolling cells, the frozen columns, the fixed
  // columns, the tracked header rows, the tracked footer rows.
  TPixelRect BodyRect() const;
  TPixelRect LeftStripRect() const;
  TPixelRect RightStripRect() const;
  TPixelRect TopStripRect() const;
  TPixelRect BottomStripRect() const;

  bool GetTrackHeaders() const { return headers_->Track; }
  void SetTrackHeaders(bool value) { headers_->Track = value; }
  IFastHeaders& GetHeaders() { return *headers_; }
  const TFastHeaders& Headers() const { return *headers_; }

  // Size of a row in the layout: its height, cut to the room under the
  // header rows that stay above it.
  int RowSize(int row);
  // Size of a column in the layout: its width.
  int ColSize(int col) const { return grid_.GetColWidth(col); }

  const std::vector<TFastBand>& ColBands() const { return colBands_; }
  const std::vector<TFastBand>& RowBands() const { return rowBands_; }

  int ClientWidth = 0;
  int ClientHeight = 0;
  int LeadWidth = 0;
  int LeadHeight = 0;
  int TrailWidth = 0;
  int TrailHeight = 0;
  // Forward scrolling stops where the last column or row reaches the end.
  bool ClampToEnd = true;
  std::function<void()> OnChange;

 private:
  struct TAxis;

  void Layout(std::vector<TFastBand>& bands, const TAxis& axis, bool backward, int position);
  void LayoutCols(bool backward, int position);
  void LayoutRows(bool backward, int position);
  void Changed();

  std::vector<int> FrozenCols(int pos);
  std::vector<int> FixedCols(int pos);
  void FillColLevels(TFastHeaders& temp, int from, int to);
  int ColsWidth(const std::vector<int>& cols);
  int RowsHeight(const std::vector<int>& rows);
  int LastColFor(int first);
  int FirstColFor(int last);
  int LastRowFor(int first);
  int FirstRowFor(int last);

  int SumColWidths(int from, int to);
  int SumRowSizes(int from, int to);
  // Left edge of col (top edge of row) through the bands.
  int BandPosition(const std::vector<TFastBand>& bands, int index, bool cols);

  IGrid& grid_;
  std::unique_ptr<TFastHeaders> headers_;
  std::vector<TFastBand> colBands_;
  std::vector<TFastBand> rowBands_;
  int updateCount_ = 0;
};

}  // namespace tarq
