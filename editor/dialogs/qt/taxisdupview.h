// The window of the repeated open-axis value sets (editor/dialogs/taxisdupform.h).
#pragma once

#include <QDialog>

#include "editor/dialogs/taxisdupform.h"

class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace tarq {

class TtaxisDupView : public QDialog {
  Q_OBJECT

 public:
  explicit TtaxisDupView(TtaxisDupForm& model, QWidget* parent = nullptr);

  QPlainTextEdit* Box = nullptr;
  QRadioButton* RbCancel = nullptr;
  QRadioButton* RbContinue = nullptr;
  QPushButton* BtnOk = nullptr;

 protected:
  void done(int result) override;

 private:
  TtaxisDupForm& model_;
};

}  // namespace tarq
