// The report grid's window.
#include "repgrid/qt/repgridwidget.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QStyle>
#include <QToolTip>

#include "grid/screenppi.h"
#include "repgrid/repgrid.h"

namespace tarq {

TXBRLRepGridWidget::TXBRLRepGridWidget(TXBRLRepGrid& grid, QWidget* parent)
    : TFastGridWidget(grid, parent), repGrid_(grid) {
  SetScrollBarWidth(style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  // The grid calls back into this widget whenever it wants a popup menu or a hint shown; x and y
  // are in viewport coordinates.
  grid.OnItemMenu = [this](TXBRLRepGrid&, TItemMenu& menu, int x, int y) { PopupItemMenu(menu, x, y); };
  grid.OnHint = [this](TXBRLRepGrid&, const std::string& hint, int x, int y) { ShowHint(hint, x, y); };
}

void TXBRLRepGridWidget::PopupItemMenu(TItemMenu& menu, int x, int y) {
  QMenu popup(this);
  // Each action is paired with its item, so that the action exec returns can be traced back to the
  // item behind it.
  std::vector<std::pair<QAction*, const TItemMenuItem*>> actions;
  for (const TItemMenuItem& item : menu.Items) {
    if (!item.Visible) continue;
    if (item.IsSeparator()) {
      popup.addSeparator();
      continue;
    }
    QAction* action = popup.addAction(QString::fromStdString(item.Caption));
    action->setEnabled(item.Enabled);
    // Shown beside the caption only: the grid takes these keys itself.
    if (!item.ShortCut.empty()) action->setShortcut(QKeySequence(QString::fromStdString(item.ShortCut)));
    action->setShortcutContext(Qt::WidgetShortcut);
    actions.emplace_back(action, &item);
  }
  // exec blocks until the user picks an action or closes the menu; on close it returns null, no
  // pair matches, and nothing is called.
  QAction* chosen = popup.exec(viewport()->mapToGlobal(QPoint(x, y)));
  for (const auto& [action, item] : actions) {
    if (action != chosen) continue;
    const TItemMenuItem picked = *item;
    // A collapse item goes to ToggleCollapse whatever the menu is; otherwise the menu's Columns
    // flag picks the column or the row handler.
    if (picked.Collapse)
      repGrid_.ToggleCollapse(picked);
    else if (menu.Columns)
      repGrid_.ColItemMenuClick(picked);
    else
      repGrid_.RowItemMenuClick(picked);
    return;
  }
}

void TXBRLRepGridWidget::ShowHint(const std::string& hint, int x, int y) {
  if (hint.empty()) {
    QToolTip::hideText();
    return;
  }
  QString text = QString::fromStdString(hint);
  // Windows line breaks become plain ones, so the tooltip shows no stray carriage returns.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  // The tip is placed 16 pixels below the point the grid gives.
  QToolTip::showText(viewport()->mapToGlobal(QPoint(x, y + 16)), text, viewport());
}

}  // namespace tarq
