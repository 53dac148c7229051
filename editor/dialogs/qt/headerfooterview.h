// The window of the header and footer forms (editor/dialogs/headerfooter.h): the
// list of header forms over its preview, a splitter, the list of footer
// forms over its preview, OK and Cancel.
#pragma once

#include <QDialog>

#include "editor/dialogs/headerfooter.h"

class QComboBox;
class QPushButton;
class QSplitter;

namespace tarq {

class TXBRLRepGridWidget;

class TAdjustHeaderFooterFrmView : public QDialog {
  Q_OBJECT

 public:
  explicit TAdjustHeaderFooterFrmView(TAdjustHeaderFooterFrm& model, QWidget* parent = nullptr);

  QComboBox* headers = nullptr;
  QComboBox* footers = nullptr;
  TXBRLRepGridWidget* headerGrid = nullptr;
  TXBRLRepGridWidget* footerGrid = nullptr;
  QSplitter* Splitter1 = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;

 private:
  TAdjustHeaderFooterFrm& model_;
};

}  // namespace tarq
