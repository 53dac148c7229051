/*
 * Builds a context menu of clipboard commands for a report grid widget. Each command is a QAction
 * added both to the menu and to the widget, so its shortcut works without opening the menu. Each
 * command runs through RunShowingErrors with the widget. The menu is parented to the widget, so Qt
 * deletes it with the widget.
 */
#include "editor/qt/gridmenu.h"

#include <QAction>
#include <QMenu>

#include "repgrid/qt/repgridwidget.h"
#include "repgrid/repgrid.h"
#include "xmls/xmllistviewwidget.h"

namespace tarq {

QMenu* AddGridClipboardMenu(TXBRLRepGridWidget* widget, bool clear) {
  auto* menu = new QMenu(widget);
  TXBRLRepGrid& grid = widget->RepGrid();
  auto add = [&](const char* caption, const char* shortcut, auto command) {
    QAction* action = menu->addAction(caption);
    if (shortcut != nullptr) action->setShortcut(QKeySequence(shortcut));
    // WidgetShortcut limits the shortcut to the grid while it has focus, so Ctrl+C in another
    // control of the dialog keeps its own meaning.
    action->setShortcutContext(Qt::WidgetShortcut);
    widget->addAction(action);
    QObject::connect(action, &QAction::triggered, widget,
                     [widget, command] { RunShowingErrors(widget, command); });
  };
  add("Копировать", "Ctrl+C", [&grid] { grid.CopySelection(); });
  add("Вставить", "Ctrl+V", [&grid] { grid.PasteSelection(); });
  if (clear) {
    menu->addSeparator();
    add("Очистить", nullptr, [&grid] { grid.ClearValues(grid.GetSelectionRect()); });
  }
  // With CustomContextMenu, Qt emits customContextMenuRequested with a widget-relative point,
  // which is mapped to screen coordinates for popup.
  widget->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(widget, &QWidget::customContextMenuRequested, menu,
                   [widget, menu](const QPoint& at) { menu->popup(widget->mapToGlobal(at)); });
  return menu;
}

}  // namespace tarq
