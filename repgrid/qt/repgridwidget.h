// The window of a report grid: the grid engine's window over a TXBRLRepGrid,
// which also tells the report grids how wide the style's scroll bars are
// (they size their headers by it in work mode), pops up the item menus the
// grid asks for and shows its hints as tool tips. It decides nothing itself.
#pragma once

#include <string>

#include "grid/qt/fastgridwidget.h"
#include "repgrid/itemmenus.h"

namespace tarq {

class TXBRLRepGrid;

class TXBRLRepGridWidget : public TFastGridWidget {
  Q_OBJECT

 public:
  // Shows grid, which must outlive the widget.
  explicit TXBRLRepGridWidget(TXBRLRepGrid& grid, QWidget* parent = nullptr);

  TXBRLRepGrid& RepGrid() const { return repGrid_; }

 private:
  // The grid's menu as a Qt menu at the client point; the chosen item goes
  // back to the grid.
  void PopupItemMenu(TItemMenu& menu, int x, int y);
  void ShowHint(const std::string& hint, int x, int y);

  TXBRLRepGrid& repGrid_;
};

}  // namespace tarq
