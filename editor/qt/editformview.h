// The editing window of a report part (TXBRLEditForm) on Qt Widgets: a tab
// per page holding the page's report grid window, the main menu and the
// page popup built from the part's menu items, the button bar with the
// holder notice and the model, and the status line. Every action goes to the
// part; the window only shows the part's states.
#pragma once

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/editform.h"
#include "editor/qt/qtuipump.h"

class QEventLoop;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace tarq {

class TXBRLRepGridWidget;

// The autosave timer on the window's event loop.
class TQtEditTimer : public IEditFormTimer {
 public:
  explicit TQtEditTimer(std::function<void()> tick);
  void Start(int intervalMs) override;
  void Stop() override { timer_.stop(); }
  bool Running() const override { return timer_.isActive(); }
  int Interval() const override { return timer_.interval(); }

 private:
  QTimer timer_;
};

class TXBRLEditFormView : public QMainWindow, public IEditFormWindow {
  Q_OBJECT

 public:
  TXBRLEditFormView();
  ~TXBRLEditFormView() override;

  // The part shown; set once, before its pages are added.
  void SetPart(TXBRLEditForm* part);
  TXBRLEditForm* Part() const { return part_; }

  // ---- IEditFormWindow ----------------------------------------------------------
  bool IsVisible() const override { return isVisible(); }
  void Show() override;
  void BringToFront() override;
  void ShowModal() override;
  void Close() override { close(); }
  void PageAdded(TXBRLRepGridEx& page) override;
  void StateChanged() override;
  bool GetBounds(TWindowPlacement& bounds) const override;
  void SetBounds(const TWindowPlacement& bounds) override;
  std::vector<TScreenArea> WorkAreas() const override;
  IEditFormTimer& AutosaveTimer() override { return timer_; }
  IUiPump& Pump() override { return pump_; }
  bool AskOpenFile(TOpenFileRequest& request) override;
  // In a bar below the pages that takes no focus, until the user closes it
  // or another notice replaces it: the keys go on to the pages, and the
  // page stays where it is (the bar takes its height from the page's
  // bottom), so a click aimed at a cell as it comes still lands there.
  void ShowNotice(const std::string& text) override;
  void HideNotice() override;
  void TakePendingInput() override;

  // The action of a command, menu items and buttons alike (null: none).
  QAction* Action(const std::string& id) const;
  QTabWidget* Pages = nullptr;
  QWidget* TopPanel = nullptr;
  // The command buttons of TopPanel, left of the notice.
  QToolBar* Buttons = nullptr;
  QLabel* lockedBy = nullptr;
  QLineEdit* eModel = nullptr;
  // Shows the part's status whole where it fits, else without its middle:
  // what happened and when stay; the whole text is its tip.
  QLabel* StatusText = nullptr;
  // The bar of the notices and its text.
  QWidget* NoticePanel = nullptr;
  QLabel* NoticeText = nullptr;
  // Scrolls NoticeText when it is higher than the bar may be.
  QWidget* NoticeScroll = nullptr;
  QMenu* WorkMenuBasic = nullptr;
  std::vector<TXBRLRepGridWidget*> Grids;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void BuildButtons();
  // The action of a button of the bar running the command id.
  QAction* ButtonAction(const std::string& id, const char* caption, const char* hint);
  QMenu* MenuAt(const std::string& path);
  void Run(const std::string& id);
  void FillTransferMenu();
  void FillRelationsMenu();
  // While the part runs an operation the cursor shows the wait, and what
  // the user types or clicks in the window (wholeProgram, a save or a page
  // loaded anew: in any window of the program) is held and handed on in its
  // order afterwards;
  // the open cell editors keep their focus.
  void ShowBusy(bool busy, bool wholeProgram = false);

  TXBRLEditForm* part_ = nullptr;
  TQtUiPump pump_;
  TQtEditTimer timer_;
  std::map<std::string, QAction*> actions_;
  std::map<std::string, QMenu*> menus_;
  QMenu* transferMenu_ = nullptr;
  // "Связи" and the build of the part's menu it shows.
  QMenu* relationsMenu_ = nullptr;
  int relationsBuild_ = 0;
  QEventLoop* modalLoop_ = nullptr;
  bool updating_ = false;
  // Holds the input while an operation runs.
  std::unique_ptr<QObject> inputHold_;
};

// A new part shown in a window of its own, working through registry (null:
// the process-wide registry).
std::unique_ptr<TXBRLEditForm> NewEditFormWithView(TEditorReportForms* registry);

// Installs the factory of parts shown in windows and the editor of
// structured codes; returns the part factory before.
TReportPartFactory InstallEditFormViews();

}  // namespace tarq
