// The page "710-П" of the data operations window and the window of a risk
// module run, on Qt Widgets, over the models of app/services/riskmodule.h: the views
// only move values between the models and their controls.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/services/riskmodule.h"
#include "runtime/repversions.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace tarq {

class TLinkLabel;

class TRiskPageView : public QWidget {
 public:
  explicit TRiskPageView(QWidget* parent = nullptr);
  ~TRiskPageView() override;

  // Takes the page of this opening and fills it from the module's folders.
  void SetPage(std::unique_ptr<TRiskPage> page);
  // The same for a page over the folders with the program's services (the
  // desktop and the installed transfer into the models).
  void Open(const TRiskFolders& folders);
  TRiskPage* Page() const { return page_.get(); }

  QLabel* verLabel = nullptr;
  TLinkLabel* LinkLabel1 = nullptr;
  QRadioButton* rbLife = nullptr;
  QRadioButton* rbOvs = nullptr;
  QRadioButton* rbOtherThenLife = nullptr;
  QCheckBox* cbOms = nullptr;
  std::array<QCheckBox*, 8> riskBoxes{};
  QCheckBox* flowsPerSingleBond = nullptr;
  QLineEdit* cat1level = nullptr;
  QComboBox* comboYTM = nullptr;
  QPushButton* btnSaveTarqRisks = nullptr;
  QPushButton* tarqRisksSettingsBtn = nullptr;
  QPushButton* btnTarqRisksRun = nullptr;
  QListWidget* listTarqRisksProtocols = nullptr;
  QPushButton* btnTarqRisksView = nullptr;
  QPushButton* btnTarqRisksDelete = nullptr;
  QPushButton* btnTarqRisksLoad = nullptr;

  // The handlers, callable from tests.
  void LoadRiskSettings();
  void btnSaveTarqRisksClick();
  void btnTarqRisksRunClick();
  void ListRiskCalculations();
  void tarqRisksSettingsBtnClick();
  // "Проверка обновлений": the module's update check.
  void LinkLabel1Click();
  // The page came to the front: the check runs when it is to run at every
  // visit.
  void PageShown();

  // The module's update check; its TestEachTime is the window's stored
  // option.
  TRepVersions tarqRisksVersions;

 private:
  void ShowPage();
  void ShowCalculations();
  void ShowSelection();
  void TakeControls();
  void Run(const std::function<void()>& command);

  std::unique_ptr<TRiskPage> page_;
  bool showing_ = false;  // the controls are being filled, not changed by the user
};

// The window "Модуль расчета рисков tarqRisks. Интерфейс программы
// подготовки отчетности", one per process.
class TtarqRisksFrm : public QWidget {
 public:
  explicit TtarqRisksFrm(QWidget* parent = nullptr);
  ~TtarqRisksFrm() override;

  TRiskRun& Model() { return *run_; }
  void Execute(const TRiskFolders& folders, std::function<void()> callback);

  QPlainTextEdit* logMemo = nullptr;
  QPushButton* BitBtn1 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowLines();

  std::unique_ptr<TRiskRun> run_;
};

// Makes the run window on first use and runs the module on the current
// data; callback runs when the window closes.
void RunRiskCalculation(const TRiskFolders& folders, std::function<void()> callback);
// The run window, null before the first run.
TtarqRisksFrm* RiskRunWindow();
// Frees the run window (at the program's end).
void FreeRiskRunWindow();

}  // namespace tarq
