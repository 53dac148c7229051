// The protocol window "Протокол логического контроля": the protocol document
// in the browser control, the buttons to find, stop, print and open the
// stored protocol, and the progress bar. It hosts the model
// (editor/validation/protocolform.h) and mirrors the model's document into the page as
// records arrive, replaying the document's journal of changes (a batch of
// them every 100 ms); blocks the user opened stay open while the protocol
// grows.
//
// The window is a top-level window with a taskbar entry of its own. It
// refuses to close during a run; closed, it frees itself.
#pragma once

#include <QWidget>

#include "editor/validation/protocolform.h"
#include "editor/qt/qtuipump.h"

class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace tarq {

class TWebBrowserEx;
class TxbrlHTMLProtocolWindow;

// The one protocol window of the process, or null; its creator sets it, the
// window clears it when it goes.
extern TxbrlHTMLProtocolWindow* xbrlHTMLProtocolForm;

class TxbrlHTMLProtocolWindow : public QWidget, public IProtocolWindow {
  Q_OBJECT

 public:
  explicit TxbrlHTMLProtocolWindow(QWidget* parent = nullptr);
  ~TxbrlHTMLProtocolWindow() override;

  TxbrlHTMLProtocolForm& Model() { return model_; }
  TWebBrowserEx* Protocol() const { return protocol_; }
  IUiPump& Pump() { return pump_; }

  // Brings the page up to the model's document now.
  void Flush();
  // The page shows everything the model's document holds: every change
  // handed to the page has run there, not only been sent.
  bool PageCurrent() const;

  // IProtocolWindow
  void ControlsChanged() override;
  void PrintPreview() override;
  void ShowFindDialog() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void PageLoaded(bool ok);
  void AskPageReady();
  // Runs a script of the document's journal in the page.
  void RunJournal(const std::string& script);

  TQtUiPump pump_;
  TxbrlHTMLProtocolForm model_;
  QToolButton* SpeedButton1;
  QPushButton* BtnStop;
  QPushButton* btnPrint;
  QPushButton* btnBrowser;
  TWebBrowserEx* protocol_;
  QProgressBar* Progress;
  QTimer* flushTimer_;
  // The model's document the page shows (or is loading), and whether the
  // page has loaded it.
  int shownDocument_ = -1;
  bool pageReady_ = false;
  // The shells set in the page, counted: the page's body carries its own.
  int shellLoad_ = 0;
  // The scripts of the journal sent to the page, counted, and the last of
  // them the page has run: the page runs them later, and in order.
  int journalSent_ = 0;
  int journalRun_ = 0;
  QString lastFind_;
};

}  // namespace tarq
