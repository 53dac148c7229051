// The main window on Qt Widgets: it hosts the model TmainForm (app/mainform.h)
// and shows its state: the top panel with the program name, the status line
// and the version line; the tree of the menu set with the wait text over it;
// the links and the error mark at the bottom; and a progress bar that the
// process's progress broadcast drives. Its two timers tick the model; the
// links call what the program installed for them.
#pragma once

#include <QMenu>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/mainform.h"
#include "core/progress.h"

class QLabel;
class QProgressBar;
class QTimer;

namespace tarq {

class TLinkLabel;
class TVXMLTreeListWidget;

// What the links and the error mark open; an empty one says that this part
// of the program is not built yet.
struct TMainWindowActions {
  std::function<void()> Settings;
  std::function<void()> Versions;
  // The check a second after start, when the user wants one at every start.
  std::function<void()> VersionsAtStart;
  std::function<void()> LogicalControl;
  std::function<void()> EgrulCheck;
  std::function<void()> DataOperations;
  std::function<void()> Export;
  std::function<void()> Print;
  std::function<void()> Prepare;
  std::function<void()> StorageLog;
};

class TmainFormWindow : public QWidget {
  Q_OBJECT

 public:
  TmainFormWindow(TStructure& configuration, TMainFormEnvironment environment,
                  TMainWindowActions actions, QWidget* parent = nullptr);
  ~TmainFormWindow() override;

  TmainForm& Model() { return *model_; }
  void SetActions(TMainWindowActions actions) { actions_ = std::move(actions); }

  QLabel* Picture = nullptr;
  QLabel* NameLabel = nullptr;
  QLabel* SettingsLabel = nullptr;
  QLabel* VersionLabel = nullptr;
  TVXMLTreeListWidget* Tree = nullptr;
  TLinkLabel* WaitLabel = nullptr;
  TLinkLabel* LinkSettings = nullptr;
  TLinkLabel* LinkVersions = nullptr;
  TLinkLabel* LinkTest = nullptr;
  TLinkLabel* LinkData = nullptr;
  TLinkLabel* LinkExport = nullptr;
  TLinkLabel* LinkPrint = nullptr;
  TLinkLabel* LinkPrepare = nullptr;
  QLabel* ErrorMark = nullptr;
  QLabel* ProgressText = nullptr;
  QProgressBar* Progress = nullptr;
  QMenu* TreeMenu = nullptr;
  QMenu* TestMenu = nullptr;
  QTimer* StartTimer = nullptr;
  QTimer* Timer = nullptr;

  // Opens the focused node, as a double click or the Enter key does.
  void OpenFocused();

 signals:
  // The window agreed to close and the model has closed.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The width before a stored placement: at least kFirstWidth where the
  // screen is as wide.
  static constexpr int kFirstWidth = 1100;
  int FirstWidth() const;
  void ShowModel();
  TWindowPlacement Placement() const;
  void Place(const TWindowPlacement& placement);
  void ShowProgress(const QString& text, int position, int max);
  void Run(const std::function<void()>& action, const char* what);
  void PopupTreeMenu(const QPoint& at);
  // The local file to attach; "" when cancelled.
  std::string ChooseFile(const std::string& filter);

  TMainWindowActions actions_;
  std::unique_ptr<TmainForm> model_;
  TProgressHandlerId progressId_ = 0;
  bool closing_ = false;
};

}  // namespace tarq
