// The find dialog "Поиск": a modeless tool window that stays on top of the
// grid it searches, over TFindFormModel (grid/findform.h), which does the
// searching and keeps the options. One per process, made on first use.
// Its notices ("nothing more found", the highlight count) go where the
// window that opens it sends them: the program's message hook.
#pragma once

#include <QDialog>

#include "grid/findform.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace tarq {

class TFindForm : public QDialog {
 public:
  TFindForm();

  TFindFormModel& Model() { return model_; }
  // The one form, made on first use.
  static TFindForm& Instance();

  QRadioButton* rbSearchSingle = nullptr;
  QRadioButton* rbSearchAny = nullptr;
  QComboBox* eText = nullptr;
  QPlainTextEdit* mLines = nullptr;
  QLabel* splitLabel = nullptr;
  QPushButton* splitComma = nullptr;
  QPushButton* splitSemicolumn = nullptr;
  QPushButton* splitSpace = nullptr;
  QCheckBox* cbWhole = nullptr;
  QCheckBox* cbCol = nullptr;
  QCheckBox* cbCase = nullptr;
  QCheckBox* cbValues = nullptr;
  QGroupBox* gDir = nullptr;
  QRadioButton* gDirUp = nullptr;
  QRadioButton* gDirDown = nullptr;
  QPushButton* btnFind = nullptr;
  QPushButton* selBtn = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* btnClose = nullptr;

 protected:
  // Options from the user's store, single mode, the search text selected.
  void showEvent(QShowEvent* event) override;
  // Options to the user's store, however the dialog went (closed or
  // cancelled).
  void hideEvent(QHideEvent* event) override;

 private:
  void btnFindClick(bool highlight);
  void rbSearchSingleClick();
  void splitCommaClick(const char* separator);
  // The height of the mode, the dialog kept on its screen.
  void FitModeHeight();
  // Controls to the model and back.
  void ToModel();
  void FromModel();

  TFindFormModel model_;
};

// Binds the dialog to grid and shows it, modeless; the search's notices go
// to message.
void ShowFindForm(TFastGrid& grid, TFindFormModel::TMessage message);
// A dialog bound to grid lets it go and hides: the grid is about to be
// freed. Any other grid, or no dialog yet, is left alone.
void ReleaseFindForm(const TFastGrid& grid);

}  // namespace tarq
