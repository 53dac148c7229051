// The data operations window "Операции с данными" on Qt Widgets, with its
// backups page over the page's model (app/backupspage.h). The window is made
// once and reused; every opening reads the settings and the backups anew
// through the façade of the moment.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "app/backupspage.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace tarq {

class TGroupPageView;
class TImportPageView;
class TRiskPageView;
class TStructure;
class TProxy;
class TSupportPageView;
class TTransferPageView;

class TfrmData : public QDialog {
 public:
  explicit TfrmData(TStructure& configuration, QWidget* parent = nullptr);
  ~TfrmData() override;

  // Prepares the pages and shows the window modally.
  void Execute();

  // The page model of the current opening; null outside Execute.
  TBackupsPage* Backups() const { return page_.get(); }

  QTabWidget* Pages = nullptr;
  // "Техподдержка", made anew at every opening for the data place of the
  // moment.
  TSupportPageView* SupportPage = nullptr;
  QWidget* BackupsTab = nullptr;
  QLabel* lLocksServer = nullptr;
  QPushButton* Button1 = nullptr;
  QComboBox* backupPeriod = nullptr;
  QLineEdit* eExternalDir = nullptr;
  QLabel* lLogin = nullptr;
  QLineEdit* eLogin = nullptr;
  QLabel* lPassword = nullptr;
  QLineEdit* ePassword = nullptr;
  QListWidget* lbBackups = nullptr;
  QPushButton* applyBackups = nullptr;
  QPushButton* btnRestore = nullptr;
  QPushButton* btnExplore = nullptr;
  QPushButton* CloseButton = nullptr;
  // The page "710-П", shown only when the risk module is installed.
  TRiskPageView* RiskTab = nullptr;
  // "Перенос данных", "Импорт данных" and "Групповые операции".
  TTransferPageView* TransferTab = nullptr;
  TImportPageView* ImportTab = nullptr;
  TGroupPageView* GroupTab = nullptr;

 protected:
  // Keeps the list's three columns as wide as the list allows.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowPage();
  void ShowRiskPage();
  void ShowBackups();
  void ShowSelection();
  void ShowLogin();
  void OpenSupportPage(TProxy& proxy);
  // The support page's choices kept for the next opening.
  void SaveOptions();
  void TakeControls();
  // Runs a command of the page; a runtime error ends it with its message.
  void Run(const std::function<void()>& command);

  TStructure& configuration_;
  std::unique_ptr<TBackupsPage> page_;
  bool opened_ = false;
};

// Runs a command of the window's pages: a silent abort shows nothing, a
// store that refused the command (busy, out of reach) is said in Russian,
// any other error shows its message.
void RunDataCommand(QWidget* owner, const std::function<void()>& command);

// Makes the window on first use and opens it.
void ShowDataOperations(TStructure& configuration, QWidget* parent = nullptr);

}  // namespace tarq
