// Draws the visible cells of a grid through a canvas: backgrounds, the
// selection, values, then borders and grid lines through the border
// painter, in three passes (the scrolling body, the corners where tracked
// rows meet frozen or fixed columns, the strips of those rows and columns).
// The grid's Paint uses it for the screen, its printing for pages.
#pragma once

#include <cstdint>
#include <vector>

#include "grid/borderpainter.h"
#include "grid/colors.h"
#include "grid/rect.h"

namespace tarq {

class TCanvas;
class TFastRange;
class TFastView;

// What the painter asks of the grid it paints.
class ICellsPaintGrid {
 public:
  // The merged rectangle that holds cell; cell itself when none does.
  virtual void GetMergedRect(TPoint cell, TRect& rect) = 0;
  // The range whose top-left cell is cell; nullptr when none starts there.
  virtual TFastRange* RangeAt(TPoint cell) = 0;
  virtual bool IsColVisible(int col) = 0;
  virtual bool IsRowVisible(int row) = 0;
  // Cell rectangles of the zones the grid marks.
  virtual const std::vector<TRect>& GetZones() = 0;
  // The selected cells; false when nothing is selected.
  virtual bool GetSelection(TRect& cells) = 0;
  // The cells under the cursor frame; false when there is none.
  virtual bool GetCursorFrame(TRect& cells) = 0;

 protected:
  ~ICellsPaintGrid() = default;
};

class TCellsPainter {
 public:
  // Passes as the cell callback sees them.
  enum TPass { ppBody = 0, ppStrips = 3, ppCorners = 4 };

  // Paints the cells of view on canvas. Printing draws values with
  // PrintCell and no background or selection, and stops before any border
  // when no cell printed anything. Returns whether something was printed.
  bool Paint(TCanvas& canvas, ICellsPaintGrid& grid, bool printing, TFastView& view);

  TBorderPainter Borders;
  // A range whose Tag equals it was painted in this pass already. Stamps
  // count down from -1: the grid's XML writer leaves style indexes (0 and
  // up) in Tag, and one equal to a stamp would hide its cell for a pass.
  int32_t Stamp = 0;

 private:
  struct TContext;
  void PaintCell(TContext& context, int col, int row, const TPixelRect& rect, uint16_t flags);
  void PaintPass(TContext& context, TPass pass, const TClipRegion& cells, const TClipRegion& borders);
};

}  // namespace tarq
