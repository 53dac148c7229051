// The windowed road of the program: what the program installs in the layers
// below for its windows (the message box, the editors and dialogs that
// models open, the timers of the event loop, the automation classes that
// pages create, the preview window, the trusted configuration folder), the
// main window, and the orderly end: the windows closed and freed, then what
// was installed taken back. SIGTERM and the end of the desktop session end
// the program as closing the main window does, asking nothing. Needs the Qt
// application; the process-wide objects (TProgramModules) live longer.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "app/qt/mainwindow.h"
#include "app/unattendedend.h"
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
  // When the loop ends otherwise (the application was told to quit), the
  // program is ended here as EndSession does.
  int Run();

  // Ends the program as closing the main window does, asking nothing:
  // a question already on screen is answered as UnattendedAnswer answers,
  // the report of repeated open-axis value sets with its default (the save
  // stopped), other modal windows are dismissed first, then the editing windows save their
  // changes (a save that fails is given up at the next try, one the store
  // refused as busy once the end has waited for it as long as
  // SetEndStoreWait says, the values given up said on standard error and
  // in the system's event log) and close, and the settings are stored.
  // While something keeps the main window open (an operation under way),
  // it tries again shortly. Messages go to standard error meanwhile.
  void EndSession();
  bool Ending() const { return ending_; }
  // How long the end waits out a busy store (kEndStoreWait unless set).
  void SetEndStoreWait(std::chrono::milliseconds wait) { unattended_.SetStoreWait(wait); }

 private:
  // One try of EndSession; false while the main window stays open.
  bool TryEnd();
  // The answer given for a message while the program ends by itself.
  int UnattendedAnswer(const std::string& text, const std::string& caption, unsigned flags);

  TStructure& configuration_;
  std::unique_ptr<IUiTimers> timers_;
  std::unique_ptr<TmainFormWindow> mainWindow_;
  // The part factory before the editing windows' own.
  TReportPartFactory oldPartFactory_;
  std::unique_ptr<QObject> stopSignal_;
  bool closed_ = false;
  bool ending_ = false;
  TUnattendedEnd unattended_;
};

// A windowed start that failed before its windows (a configuration that
// cannot be read): the reason goes to standard error and, for the user who
// started the program from the desktop and sees no standard error, into a
// message box. Needs the Qt application; returns the exit code of the
// failed start.
int ShowStartFailure(const std::string& reason);

// The actions of the main window's links: the windows the program has, and
// for the rest the windows that their parts install (SetShellWindow).
// ending says whether the program has been told to end (none: never).
TMainWindowActions ProgramActions(TStructure& configuration, TmainFormWindow& window,
                                  std::function<bool()> ending = {});

}  // namespace tarq
