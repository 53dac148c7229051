// What cell ranges ask of the grid that holds them, beyond what the rest of
// the cell model asks: its rows, column widths, styles, canvas, view and
// editor geometry. The grid implements this; tests use a fake.
#pragma once

#include <memory>

#include "grid/cellmodelhost.h"
#include "grid/rect.h"
#include "platform/pixelrect.h"

namespace tarq {

class TCanvas;
class TFastRow;
class TFastStyleList;

class IFastRangeHost : public IFastCellModelHost {
 public:
  // The row numbered row; nullptr outside 1..MaxRow.
  virtual TFastRow* RowAt(int row) = 0;
  virtual int GetMaxCol() const = 0;
  // 0 for a hidden column, else the column's own width or DefaultColWidth.
  // col lies in 1..GetMaxCol().
  virtual int GetColWidth(int col) const = 0;
  // The shared styles; item 0 is the default style.
  virtual TFastStyleList& GetStyles() = 0;

  // Inside BeginUpdate ... EndUpdate.
  virtual bool IsUpdating() const = 0;
  // Both the column and the row of cell are shown in full bands of the view
  // (not scrolled out, not the partial band).
  virtual bool IsCellInFullBands(TPoint cell) const = 0;

  // The canvas the grid paints its cells on.
  virtual TCanvas& GetCanvas() = 0;
  // A canvas for measuring only, with the screen's metrics. Each call gives
  // a new one, so threads other than the user-interface thread may measure.
  virtual std::unique_ptr<TCanvas> CreateMeasureCanvas() = 0;
  // The client rectangle an in-place editor over cells takes.
  virtual TPixelRect GetEditorRect(const TRect& cells) = 0;

 protected:
  ~IFastRangeHost() = default;
};

}  // namespace tarq
