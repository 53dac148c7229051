// The window of the information message "Информация"
// (editor/dialogs/tooltipform.h): a tool window that stays on top.
#pragma once

#include <QDialog>

#include "editor/dialogs/tooltipform.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace tarq {

class TfrmTooltipView : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmTooltipView(TfrmTooltip& model, QWidget* parent = nullptr);

  QLabel* Label = nullptr;
  QCheckBox* CbNoMore = nullptr;
  QPushButton* BtnOk = nullptr;

 protected:
  void done(int result) override;

 private:
  TfrmTooltip& model_;
};

}  // namespace tarq
