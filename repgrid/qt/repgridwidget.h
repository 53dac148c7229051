// The window of a report grid: the grid engine's window over a TXBRLRepGrid,
// which also tells the report grids how wide the style's scroll bars are
// (they size their headers by it in work mode). It decides nothing itself.
#pragma once

#include "grid/qt/fastgridwidget.h"

namespace tarq {

class TXBRLRepGrid;

class TXBRLRepGridWidget : public TFastGridWidget {
  Q_OBJECT

 public:
  // Shows grid, which must outlive the widget.
  explicit TXBRLRepGridWidget(TXBRLRepGrid& grid, QWidget* parent = nullptr);

  TXBRLRepGrid& RepGrid() const { return repGrid_; }

 private:
  TXBRLRepGrid& repGrid_;
};

}  // namespace tarq
