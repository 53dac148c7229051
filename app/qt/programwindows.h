// The windowed road of the program: what the program installs in the layers
// below for its windows (the message box, the editors and dialogs that
// models open, the timers of the event loop, the automation classes that
// pages create, the preview window, the trusted configuration folder), the
// main window, and the orderly end: the windows closed and freed, then what
// was installed taken back. Needs the Qt application; the process-wide
// objects (TProgramModules) live longer.
#pragma once

#include <QObject>
#include <memory>

#include "app/qt/mainwindow.h"
#include "editor/reportpart.h"

namespace tarq {

class IUiTimers;
class TSettingsStore;
class TStructure;

class TProgramWindows {
 public:
  // Installs the hooks and creates the main window (not shown: its start
  // timer shows it). store keeps the main window's settings (null: none).
  TProgramWindows(TStructure& configuration, TSettingsStore* store);
  TProgramWindows(const TProgramWindows&) = delete;
  TProgramWindows& operator=(const TProgramWindows&) = delete;
  ~TProgramWindows();

  TmainFormWindow& MainWindow() { return *mainWindow_; }

  // Runs the event loop until the main window has closed; the exit code.
  int Run();

 private:
  TStructure& configuration_;
  std::unique_ptr<IUiTimers> timers_;
  std::unique_ptr<TmainFormWindow> mainWindow_;
  // The part factory before the editing windows' own.
  TReportPartFactory oldPartFactory_;
};

// The actions of the main window's links: the windows the program has, and
// for the rest the windows that their parts install (SetShellWindow).
TMainWindowActions ProgramActions(TStructure& configuration, TmainFormWindow& window);

}  // namespace tarq
