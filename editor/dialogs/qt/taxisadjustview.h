// The window of the open-axis identifiers (editor/dialogs/taxisadjust.h): the axis
// list, the five sources, the flags, the concept check list and the formula
// panel with its concept and member lists. Every change goes to the model,
// and the controls show the model's state again.
#pragma once

#include <QDialog>

#include "editor/dialogs/taxisadjust.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace tarq {

class TAdjustTaxisFormView : public QDialog {
  Q_OBJECT

 public:
  explicit TAdjustTaxisFormView(TAdjustTaxisForm& model, QWidget* parent = nullptr);
  ~TAdjustTaxisFormView() override;

  QLabel* Label1 = nullptr;
  QComboBox* cbTaxis = nullptr;
  QRadioButton* rb[5] = {};
  QCheckBox* cbVisible = nullptr;
  QCheckBox* cbPrint = nullptr;
  QCheckBox* cbImportEx = nullptr;
  QCheckBox* cbSetsUnit = nullptr;
  QListWidget* clConcepts = nullptr;
  QWidget* FormulaPanel = nullptr;
  QPlainTextEdit* MFormula = nullptr;
  QListWidget* LConcepts = nullptr;
  QListWidget* LMembers = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;

 private:
  // The controls from the model's state, their signals held back.
  void ShowState();
  void RestorePlacement();
  void SavePlacement();

  TAdjustTaxisForm& model_;
  bool showing_ = false;
};

}  // namespace tarq
