// The window of the dialog "Загрузка данных" (editor/groups/transferdata.h): the
// headline, the menu's tree with "Выбрать / Снять все", the choices for the
// existing data, the time bindings and the open-axis identifiers, the notes
// of the update, the buttons and the progress bar, each shown as the model
// arranges them for its mode.
#pragma once

#include <QDialog>

#include "editor/groups/transferdata.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace tarq {

class TVXMLTreeListWidget;

class TtransferOptionsView : public QDialog, public ITransferDialogView {
  Q_OBJECT

 public:
  explicit TtransferOptionsView(QWidget* parent = nullptr);
  ~TtransferOptionsView() override;

  TVXMLTreeList& Tree() override;
  // Arranges the controls for the model and runs the dialog.
  bool ShowModal(TtransferOptionsFrm& model) override;
  // The controls as the model has them now.
  void Arrange(TtransferOptionsFrm& model);

  QLabel* Label1 = nullptr;
  QCheckBox* cbAll = nullptr;
  TVXMLTreeListWidget* VXMLTreeList1 = nullptr;
  QGroupBox* rgExisting = nullptr;
  QRadioButton* Existing[3] = {};
  QGroupBox* rgPeriods = nullptr;
  QRadioButton* Periods[2] = {};
  QLabel* infoPanel = nullptr;
  QCheckBox* cbTaxis = nullptr;
  QLabel* infoLabel = nullptr;
  QPushButton* BitBtn1 = nullptr;  // "Загрузить"
  QPushButton* BitBtn3 = nullptr;  // "Обновить"
  QPushButton* BitBtn2 = nullptr;  // "Отменить"
  QProgressBar* progress = nullptr;

 private:
  void ShowState();
  void Run(bool update);

  TtransferOptionsFrm* model_ = nullptr;
};

// Makes the window the process-wide dialog's (set before its first use).
void InstallTransferOptionsView();

}  // namespace tarq
