// The window of the row-number aliases (editor/dialogs/rowaliases.h): the dialog's
// report grid with the aliases column, OK (which refuses repeated aliases)
// and Cancel.
#pragma once

#include <QDialog>

#include "editor/dialogs/rowaliases.h"

class QMenu;
class QPushButton;

namespace tarq {

class TXBRLRepGridWidget;

class TAdjustPrefixesFrmView : public QDialog {
  Q_OBJECT

 public:
  explicit TAdjustPrefixesFrmView(TAdjustPrefixesFrm& model, QWidget* parent = nullptr);

  TXBRLRepGridWidget* GridWidget = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BtnCancel = nullptr;

 private:
  TAdjustPrefixesFrm& model_;
};

}  // namespace tarq
