// The window of the choice of a recalculation formula
// (editor/dialogs/selectassertion.h): a headline panel with "X" and "?", a tab per
// candidate with its formula text, and the own formula's note below it.
#pragma once

#include <QDialog>
#include <vector>

#include "editor/dialogs/selectassertion.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace tarq {

class TselectAssertionView : public QDialog {
  Q_OBJECT

 public:
  explicit TselectAssertionView(TselectAssertionFrm& model, QWidget* parent = nullptr);

  QLabel* Headline = nullptr;
  QToolButton* BtnClear = nullptr;
  QToolButton* BtnHelp = nullptr;
  QTabWidget* Tabs = nullptr;
  // One per tab.
  std::vector<QPlainTextEdit*> Memos;
  // The own formula's memo and its note; null without an own tab.
  QPlainTextEdit* OwnFormulaMemo = nullptr;
  QPlainTextEdit* NoteMemo = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;
  QPushButton* BtnClose = nullptr;

 private:
  void TabChanged(int index);
  void TryOk();
  void TakeMemos();

  TselectAssertionFrm& model_;
};

}  // namespace tarq
