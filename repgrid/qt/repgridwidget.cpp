// The report grid's window.
#include "repgrid/qt/repgridwidget.h"

#include <QStyle>

#include "grid/screenppi.h"
#include "repgrid/repgrid.h"

namespace tarq {

TXBRLRepGridWidget::TXBRLRepGridWidget(TXBRLRepGrid& grid, QWidget* parent)
    : TFastGridWidget(grid, parent), repGrid_(grid) {
  SetScrollBarWidth(style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

}  // namespace tarq
