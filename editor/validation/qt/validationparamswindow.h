// The validation parameters window "Логический контроль XBRL. Параметры." and
// its exclusion list dialog "Список исключений": thin views over TxbrlTstForm
// and TexcludeAssertionsFrm (editor/validation/validationparams.h). The window has its
// own taskbar entry, sees every key first (its "1" and "t"), keeps its
// placement and choices in the user's settings store, and only hides when
// closed; ShowValidationParams makes it once and prepares it at every call.
#pragma once

#include <QDialog>
#include <QWidget>

#include "editor/qt/qtuipump.h"
#include "editor/validation/validationparams.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace tarq {

class TexcludeAssertionsDialog : public QDialog {
  Q_OBJECT

 public:
  TexcludeAssertionsDialog(TProxy& proxy, QWidget* parent = nullptr);
  TexcludeAssertionsFrm& Model() { return model_; }
  QPlainTextEdit* Memo() const { return memExclusions; }
  QPushButton* OkButton() const { return BitBtn1; }
  QRadioButton* TextsButton() const { return rbTexts; }

  // The list refilled with the ids, then the dialog modally; OK stores it.
  void Edit();

 private:
  void ShowModel();
  void TakeMemo();

  TexcludeAssertionsFrm model_;
  QPlainTextEdit* memExclusions;
  QLabel* bottomLabel;
  QRadioButton* rbIds;
  QRadioButton* rbTexts;
  QPushButton* BitBtn1;
};

class TxbrlTstWindow : public QWidget, public IValidationParamsView {
  Q_OBJECT

 public:
  explicit TxbrlTstWindow(TProxy& proxy, QWidget* parent = nullptr);
  ~TxbrlTstWindow() override;

  TxbrlTstForm& Model() { return model_; }
  TProxy& Proxy() const { return proxy_; }
  TexcludeAssertionsDialog& Exclusions() { return *exclusions_; }

  // IValidationParamsView
  void ModelChanged() override;
  void BringToFront() override;

  QListWidget* roles;
  QCheckBox* checkAll;
  QComboBox* cbRoleSets;
  QCheckBox* checkWWW;
  QComboBox* cbAmount;
  QComboBox* cbTimeout;
  QCheckBox* cbUseExclusions;
  QPushButton* btnExclude;
  QRadioButton* testExternal;
  QRadioButton* testCurrent;
  QLineEdit* FilenameEdit;
  QToolButton* FilenameBrowse;
  QComboBox* cbThreads;
  QPushButton* btnShowProtocol;
  QPushButton* btnRun;
  QPushButton* btnCancel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void RestorePlacement();
  void SavePlacement();
  void Guard(const std::function<void()>& handler);

  TQtUiPump pump_;
  TProxy& proxy_;
  TxbrlTstForm model_;
  std::unique_ptr<TexcludeAssertionsDialog> exclusions_;
  QWidget* panLoading;
  QWidget* panInfo;
  QWidget* panRoles;
  QWidget* panLimits;
  QWidget* panRun;
  QLabel* labInfo;
  bool showing_ = false;
};

// The window of the process, made on first use and kept; null before.
TxbrlTstWindow* xbrlTstForm();
// Makes the window when there is none, points it at the current data
// place's protocol and prepares it; a failed preparation hides it again.
void ShowValidationParams(TProxy& proxy);
// Frees the window (at the end of the program).
void FreeValidationParams();

}  // namespace tarq
