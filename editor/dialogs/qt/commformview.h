// The window of the text editor "Комментарий" (editor/dialogs/commform.h).
#pragma once

#include <QDialog>

#include "editor/dialogs/commform.h"

class QPlainTextEdit;
class QPushButton;

namespace tarq {

class TcommFormView : public QDialog {
  Q_OBJECT

 public:
  explicit TcommFormView(TcommForm& model, QWidget* parent = nullptr);

  QPlainTextEdit* Box = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;
  QPushButton* BtnClear = nullptr;

 protected:
  // Stores the edit's text into the model when the result is Accepted.
  void done(int result) override;

 private:
  // Only a reference is held, so the model must outlive the dialog.
  TcommForm& model_;
};

}  // namespace tarq
