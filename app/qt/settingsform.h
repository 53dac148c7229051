// The windows of the program's settings on Qt Widgets: the settings dialog
// "Настройка программы", the choice of a stored organisation and period,
// and the copy of data to a new data place. Each hosts its model
// (app/programsettings.h, app/dataplacecopy.h) and only moves values
// between the model and its controls.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "app/dataplacecopy.h"
#include "app/programsettings.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;

namespace tarq {

class TStructure;

class TsettingsFrm : public QDialog {
 public:
  // An environment without ChangeDataPlace offers the copy in the copy
  // window (ChangeDataPlaceWithWindow).
  TsettingsFrm(TStructure& configuration, TSettingsEnvironment environment,
               QWidget* parent = nullptr);

  // Fills and shows the dialog modally; on OK the result goes to the
  // configuration. True when it went there (OK, and no report window
  // stayed open).
  bool Execute();

  TProgramSettings& Model() { return model_; }

  QLineEdit* OgrnEdit = nullptr;
  QPushButton* ListButton = nullptr;
  QComboBox* PeriodList = nullptr;
  QDateEdit* PeriodPicker = nullptr;
  QRadioButton* LocalRadio = nullptr;
  QRadioButton* NetworkRadio = nullptr;
  QRadioButton* LockServerRadio = nullptr;
  QLineEdit* FolderEdit = nullptr;
  QLineEdit* AddressEdit = nullptr;
  QPushButton* CheckButton = nullptr;
  QToolButton* HelpButton = nullptr;
  QCheckBox* NoPagesBox = nullptr;
  QCheckBox* ProxyBox = nullptr;
  QLabel* ProxyNote = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

  void accept() override;

 private:
  void ShowModel();
  void TakeControls();
  void ShowEnabling();
  void ChoiceClicked(TDataPlaceChoice choice);
  void ChooseOgrnPeriod();

  TProgramSettings model_;
  TStructure& configuration_;
};

// "Выберите  Период и ОГРН из доступных": the lines to choose from; a double
// click accepts like OK.
class TSelectOgrnPeriodFrm : public QDialog {
 public:
  explicit TSelectOgrnPeriodFrm(QWidget* parent = nullptr);
  // The chosen line, empty when cancelled or none was selected.
  std::string Execute(const std::vector<std::string>& lines);

  // Period value, ОГРН and date of change; each row keeps its whole line.
  QTreeWidget* List = nullptr;
  QPushButton* OkButton = nullptr;
};

// Both empty when cancelled.
void SelectOgrnPeriod(const TStructure& configuration, const std::string& dataRoot,
                      std::string& ogrn, std::string& periodCaption, QWidget* parent = nullptr);

// "Смена настройки местоположения базы данных".
class TChangeDataPlaceFrm : public QDialog {
 public:
  explicit TChangeDataPlaceFrm(QWidget* parent = nullptr);
  // Shows the model's lists modally until the window is closed.
  void Execute(TChangeDataPlace& model);

  QLineEdit* OldRootEdit = nullptr;
  QLineEdit* NewRootEdit = nullptr;
  QLabel* Explanation = nullptr;
  QListWidget* OldList = nullptr;
  QListWidget* NewList = nullptr;
  QPushButton* CopyButton = nullptr;

 private:
  void ShowLists();
  void Copy();

  TChangeDataPlace* model_ = nullptr;
  bool filling_ = false;  // the lists are being filled from the model
};

// The copy offered through the copy window (made once, then reused) with
// the façade of the moment; what the settings dialog's environment calls.
bool ChangeDataPlaceWithWindow(TStructure& configuration, const std::string& oldRoot,
                               const std::string& newRoot, const TShowLog& showLog,
                               QWidget* parent = nullptr);

}  // namespace tarq
