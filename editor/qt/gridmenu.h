// The popup menu the model-settings dialogs give their report grids:
// "Копировать" (Ctrl+C) and "Вставить" (Ctrl+V) of the grid's selection,
// and with clear also "Очистить" of the selection's values.
#pragma once

class QMenu;

namespace tarq {

class TXBRLRepGridWidget;

QMenu* AddGridClipboardMenu(TXBRLRepGridWidget* widget, bool clear);

}  // namespace tarq
