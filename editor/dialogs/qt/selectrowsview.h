// The window of the choice of unfilled rows to show
// (editor/dialogs/selectrows.h): a search panel over a check list whose items are
// drawn word-wrapped at their own heights, ticked items bold on grey.
#pragma once

#include <QDialog>

#include "editor/dialogs/selectrows.h"

class QAction;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace tarq {

class TfrmSelectRowsView : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSelectRowsView(TfrmSelectRows& model, QWidget* parent = nullptr);

  QLineEdit* EditFind = nullptr;
  QToolButton* BtnNext = nullptr;
  QToolButton* BtnPrev = nullptr;
  QListWidget* List = nullptr;
  QAction* MiFind = nullptr;
  QAction* MiNext = nullptr;
  QAction* MiPrev = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;

  // The height an item takes at the list's width: its text after "[XX]",
  // wrapped to the list width less 20 pixels, bold when ticked, plus 10.
  static int ItemHeight(const QFont& font, const QString& caption, bool checked, int listWidth);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class TItemDelegate;
  void ShowFindState();

  TfrmSelectRows& model_;
  bool showing_ = false;
};

}  // namespace tarq
