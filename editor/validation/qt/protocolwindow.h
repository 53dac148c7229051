// The protocol window "Протокол логического контроля": the protocol document
// in the browser control, the buttons to find, stop, print and open the
// stored protocol, and the progress bar. It hosts the model
// (editor/validation/protocolform.h) and mirrors the model's document into the page as
// records arrive, replaying the document's journal of changes (a batch of
// them every 100 ms); blocks the user opened stay open while the protocol
// grows. A page that lost what it was given (a script of the journal failed
// there, its answer never came, or the page was reloaded) starts over with
// the whole document, as for a new one.
//
// The window is a top-level window with a taskbar entry of its own. It
// refuses to close during a run; closed, it frees itself.
#pragma once

#include <QDeadlineTimer>
#include <QWidget>
#include <deque>
#include <functional>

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
  // A load began or ended after the page was ready: one the user asked for
  // leaves the window's shell without the document.
  void PageLoadSeen();
  void AskPageReady();
  void CheckPageAfterLoad();
  // Asks the page about the current shell, one question of the kind at a
  // time; the answer is dropped when the page has started over since.
  void AskPage(bool TxbrlHTMLProtocolWindow::*asked, const char* script,
               std::function<void(const QVariant&)> answered);
  // Runs a script of the document's journal in the page, awaiting its
  // answer.
  void RunJournal(const QString& script);
  void JournalAnswered(int load, int sent, const QVariant& mismatch);
  // Flush's watch over answers that are long in coming.
  void CheckOverdueAnswers();
  // A fresh shell (set by the next flush), then the whole document once it
  // has loaded.
  void StartOver();
  // The page failed what it was given: it starts over, given more time to
  // answer each time, up to a few times in a row.
  void PageFailed();
  int AnswerBoundMs() const;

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
  // Whether the shell of the current load has been set in the page, and
  // whether the page has been asked if it holds that shell.
  bool shellSet_ = false;
  bool readyAsked_ = false;
  // The shells set in the page, counted: the page's body carries its own,
  // and answers of scripts sent to an earlier one count for nothing.
  int shellLoad_ = 0;
  // The scripts of the journal sent to the page, counted, and those of the
  // current shell not yet answered, with the moment their answer is
  // overdue: the page runs them later, and answers in order.
  struct TSentScript {
    int Number;
    QDeadlineTimer Due;
  };
  int journalSent_ = 0;
  std::deque<TSentScript> unanswered_;
  // Starts over in a row whose shell never answered a script.
  int failedStarts_ = 0;
  // A load came after the page was ready: the page is asked whether it is
  // still the window's shell with the document (one question at a time).
  bool checkPage_ = false;
  bool checkAsked_ = false;
  // Set while the window goes: the page's last answers come then.
  bool going_ = false;
  QString lastFind_;
};

}  // namespace tarq
