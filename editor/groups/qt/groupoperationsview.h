// The windows of the group operations (editor/groups/groupoperations.h): the group
// recalculation with the list of models beside the menu tree, and the zero
// clearing over the checked menu tree, each with the progress panel of a
// run. Made once and kept; their forms do the work.
#pragma once

#include <QDialog>
#include <QFrame>
#include <functional>
#include <memory>
#include <string>

#include "editor/groups/groupoperations.h"
#include "editor/qt/qtuipump.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class QVBoxLayout;

namespace tarq {

class TSettingsStore;
class TVXMLTreeListWidget;

// The progress panel: the key, the caption path, the hidden part's status,
// the progress bar and "Прервать".
class TGroupProgressPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TGroupProgressPanel(QWidget* parent);
  void Show(const TGroupProgress& progress);

  QLabel* KeyLabel = nullptr;
  QLabel* PathLabel = nullptr;
  QLabel* StatusLabel = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* StopBtn = nullptr;
};

// What both windows share: the run button, "Закрыть", the progress panel,
// closing refused during a run, and the widths kept in the settings store.
class TGroupOperationView : public QDialog {
  Q_OBJECT

 public:
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  TGroupProgressPanel* ProgressPanel = nullptr;

 protected:
  TGroupOperationView(QWidget* parent, const char* caption, const char* runCaption);
  // Lays out content over the panel and the buttons, and binds the form:
  // its changes refresh the window, the run button runs run.
  void Bind(TGroupOperationForm& form, QWidget* content, std::function<void()> run);
  // The stored widths read, then the window shown modally.
  void ShowModal();
  void closeEvent(QCloseEvent* event) override;
  // Every close (Escape, "Закрыть", the frame) ends here.
  void reject() override;
  // What a close that is allowed does besides keeping the widths.
  virtual void Closing() {}
  virtual void ReadStorage(const TSettingsStore& store, const std::string& key) = 0;
  virtual void WriteStorage(TSettingsStore& store, const std::string& key) = 0;

 private:
  void Refresh();
  // The store's key of the form; nothing when the user has no store.
  void WithStorage(const std::function<void(TSettingsStore& store, const std::string& key)>& action);

  TGroupOperationForm* form_ = nullptr;
  TQtUiPump pump_;
};

class TrecalculateAllView : public TGroupOperationView {
  Q_OBJECT

 public:
  explicit TrecalculateAllView(QWidget* parent = nullptr);

  TrecalculateAllFrm& Model() { return *model_; }
  // Shows the window modally (its form opened already).
  void Execute();

  // "Все модели в отчете" and "Модели для пересчета".
  TVXMLTreeListWidget* VXMLTreeList1 = nullptr;
  TVXMLTreeListWidget* VXMLTreeList2 = nullptr;
  QSplitter* Splitter1 = nullptr;

 protected:
  void Closing() override;
  void ReadStorage(const TSettingsStore& store, const std::string& key) override;
  void WriteStorage(TSettingsStore& store, const std::string& key) override;

 private:
  std::unique_ptr<TrecalculateAllFrm> model_;
};

class TclearZeroNumericsView : public TGroupOperationView {
  Q_OBJECT

 public:
  explicit TclearZeroNumericsView(QWidget* parent = nullptr);

  TclearZeroNumericsFrm& Model() { return *model_; }
  void Execute();

  TVXMLTreeListWidget* VXMLTreeList1 = nullptr;
  QCheckBox* cbAll = nullptr;

 protected:
  void ReadStorage(const TSettingsStore& store, const std::string& key) override;
  void WriteStorage(TSettingsStore& store, const std::string& key) override;

 private:
  std::unique_ptr<TclearZeroNumericsFrm> model_;
};

// Installs the windows as the group operations' views.
void InstallGroupOperationViews();

}  // namespace tarq
