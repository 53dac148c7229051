#include "editor/validation/qt/protocolwindow.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "browser/web/webbrowserex.h"

namespace tarq {

TxbrlHTMLProtocolWindow* xbrlHTMLProtocolForm = nullptr;

namespace {

// The page the protocol is mirrored into: the document's body starts empty,
// marked with the number of the load that set it.
QString Shell(int load) {
  return QString(
             "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
             "<body data-document=\"%1\"></body></html>")
      .arg(load);
}

// How long an answer of the page may take before the window asks whether it
// is lost: several seconds, for a busy machine's page; doubled at each start
// over in a row.
constexpr int kAnswerBoundMs = 5000;
// Start overs in a row whose shell answered nothing: a page that fails its
// own document every time would otherwise start over for ever.
constexpr int kMaxFailedStarts = 5;

}  // namespace

TxbrlHTMLProtocolWindow::TxbrlHTMLProtocolWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), model_(pump_) {
  model_.Window = this;
  setWindowTitle(QString::fromUtf8(kProtocolCaption));
  setAttribute(Qt::WA_DeleteOnClose);

  auto* pnl3 = new QWidget(this);
  auto* top = new QHBoxLayout(pnl3);
  top->setContentsMargins(4, 4, 4, 4);
  SpeedButton1 = new QToolButton(pnl3);
  SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  SpeedButton1->setToolTip(QString::fromUtf8("Поиск"));
  BtnStop = new QPushButton(QString::fromUtf8("Остановить"), pnl3);
  btnPrint = new QPushButton(QString::fromUtf8("Печать"), pnl3);
  btnBrowser = new QPushButton(QString::fromUtf8("Открыть в обозревателе"), pnl3);
  top->addWidget(SpeedButton1);
  top->addWidget(BtnStop);
  top->addWidget(btnPrint);
  top->addWidget(btnBrowser);
  top->addStretch();

  auto* pnl2 = new QWidget(this);
  auto* middle = new QVBoxLayout(pnl2);
  middle->setContentsMargins(0, 0, 0, 0);
  protocol_ = new TWebBrowserEx(pnl2);
  Progress = new QProgressBar(pnl2);
  Progress->setTextVisible(false);
  middle->addWidget(protocol_, 1);
  middle->addWidget(Progress);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pnl3);
  layout->addWidget(pnl2, 1);
  resize(800, 600);

  connect(SpeedButton1, &QToolButton::clicked, this, [this] { model_.SpeedButton1Click(); });
  connect(BtnStop, &QPushButton::clicked, this, [this] { model_.BtnStopClick(); });
  connect(btnPrint, &QPushButton::clicked, this, [this] { model_.btnPrintClick(); });
  connect(btnBrowser, &QPushButton::clicked, this, [this] { model_.btnBrowserClick(); });
  connect(protocol_, &QWebEngineView::loadStarted, this, &TxbrlHTMLProtocolWindow::PageLoadSeen);
  connect(protocol_, &QWebEngineView::loadFinished, this, &TxbrlHTMLProtocolWindow::PageLoaded);

  flushTimer_ = new QTimer(this);
  connect(flushTimer_, &QTimer::timeout, this, &TxbrlHTMLProtocolWindow::Flush);
  flushTimer_->start(100);
  ControlsChanged();
  Flush();
}

TxbrlHTMLProtocolWindow::~TxbrlHTMLProtocolWindow() {
  // The page answers what it still owes as it goes: the window must still
  // be whole to ignore those answers.
  going_ = true;
  delete protocol_;
  model_.Window = nullptr;
  if (xbrlHTMLProtocolForm == this) xbrlHTMLProtocolForm = nullptr;
}

void TxbrlHTMLProtocolWindow::Flush() {
  TProtocolDocument& doc = model_.Document();
  if (shownDocument_ != model_.DocumentNumber()) {
    // A new document: the page starts over and gets it whole once loaded;
    // meanwhile its changes gather in the journal.
    shownDocument_ = model_.DocumentNumber();
    doc.SetJournal(true);
    failedStarts_ = 0;
    StartOver();
  }
  if (!shellSet_) {
    // Set by a flush, not inside the answer of the page that showed the
    // need for it.
    shellSet_ = true;
    protocol_->setHtml(Shell(shellLoad_), QUrl("about:blank"));
    return;
  }
  if (!pageReady_) {
    AskPageReady();
    return;
  }
  if (checkPage_) CheckPageAfterLoad();
  CheckOverdueAnswers();
  if (!pageReady_ || !doc.JournalPending()) return;
  RunJournal(QString::fromStdString(doc.TakeJournal()));
}

void TxbrlHTMLProtocolWindow::StartOver() {
  ++shellLoad_;
  shellSet_ = pageReady_ = readyAsked_ = false;
  checkPage_ = checkAsked_ = false;
  unanswered_.clear();
}

void TxbrlHTMLProtocolWindow::PageFailed() {
  if (failedStarts_ >= kMaxFailedStarts) return;
  ++failedStarts_;
  StartOver();
}

int TxbrlHTMLProtocolWindow::AnswerBoundMs() const { return kAnswerBoundMs << failedStarts_; }

void TxbrlHTMLProtocolWindow::RunJournal(const QString& script) {
  const int load = shellLoad_;
  const int sent = ++journalSent_;
  unanswered_.push_back({sent, QDeadlineTimer(AnswerBoundMs())});
  protocol_->page()->runJavaScript(
      script, [this, load, sent](const QVariant& mismatch) { JournalAnswered(load, sent, mismatch); });
}

void TxbrlHTMLProtocolWindow::JournalAnswered(int load, int sent, const QVariant& mismatch) {
  if (going_ || load != shellLoad_) return;
  // An invalid value: the script failed (the page lost the elements it
  // changes, as a reloaded page has) or its page went. An answer that
  // passes an earlier one means that one's answer is lost. Either way what
  // the page shows is unknown.
  if (!mismatch.isValid() || unanswered_.empty() || unanswered_.front().Number != sent) {
    PageFailed();
    return;
  }
  unanswered_.pop_front();
  failedStarts_ = 0;
  if (!mismatch.toBool()) return;
  // The page made other elements of a piece of HTML than the document
  // holds: it starts over, and gets every node made one by one.
  model_.Document().SetJournalExact(true);
  StartOver();
}

void TxbrlHTMLProtocolWindow::CheckOverdueAnswers() {
  if (unanswered_.empty() || !unanswered_.front().Due.hasExpired()) return;
  // A page that answers a script sent later has lost the overdue answer; one
  // still busy with it answers it first. With nothing sent since, a script
  // that changes nothing asks.
  if (unanswered_.size() == 1) {
    RunJournal("false");
    return;
  }
  // Nothing answered even after that: the page is given up and made anew.
  if (unanswered_.back().Due.hasExpired()) PageFailed();
}

void TxbrlHTMLProtocolWindow::PageLoaded(bool ok) {
  if (ok && !pageReady_) AskPageReady();
  PageLoadSeen();
}

void TxbrlHTMLProtocolWindow::PageLoadSeen() {
  if (pageReady_) checkPage_ = true;
}

void TxbrlHTMLProtocolWindow::AskPageReady() {
  // A load's finish can come late, after the next document has asked for its
  // page, or early, before that page has its body: the page itself says
  // which load set it, and only the shell of the last load gets the
  // document. Until it does, every flush asks again, one question at a
  // time: a question each flush, piling up in a page still loading, holds
  // that load up for seconds.
  AskPage(&TxbrlHTMLProtocolWindow::readyAsked_, "document.body && document.body.getAttribute('data-document') || ''",
          [this](const QVariant& marked) {
            if (pageReady_ || !marked.isValid() || marked.toString() != QString::number(shellLoad_)) return;
            // The page notes that it has the document: a reload of the
            // shell keeps the shell's mark but loses this one.
            RunJournal(QString("window.__tqShown=%1;\n").arg(shellLoad_) +
                       QString::fromStdString(model_.Document().ReplayScript()));
            pageReady_ = true;
          });
}

void TxbrlHTMLProtocolWindow::CheckPageAfterLoad() {
  AskPage(&TxbrlHTMLProtocolWindow::checkAsked_,
          "document.body ? (document.body.getAttribute('data-document') || '') + '/' + (window.__tqShown || '') : ''",
          [this](const QVariant& state) {
            // No body yet: the next flush asks again.
            const QString answer = state.toString();
            if (answer.isEmpty()) return;
            checkPage_ = false;
            // The window's own shell without the document: reloaded. Any
            // other page (a stored protocol shown in its place) stays.
            if (answer == QString("%1/").arg(shellLoad_)) StartOver();
          });
}

void TxbrlHTMLProtocolWindow::AskPage(bool TxbrlHTMLProtocolWindow::*asked, const char* script,
                                      std::function<void(const QVariant&)> answered) {
  if (this->*asked) return;
  this->*asked = true;
  const int load = shellLoad_;
  protocol_->page()->runJavaScript(script, [this, load, asked, answered](const QVariant& answer) {
    if (going_ || load != shellLoad_) return;
    this->*asked = false;
    answered(answer);
  });
}

bool TxbrlHTMLProtocolWindow::PageCurrent() const {
  return pageReady_ && !checkPage_ && shownDocument_ == model_.DocumentNumber() &&
         !model_.Document().JournalPending() && unanswered_.empty();
}

void TxbrlHTMLProtocolWindow::ControlsChanged() {
  BtnStop->setEnabled(model_.BtnStop.Enabled);
  btnPrint->setEnabled(model_.btnPrint.Enabled);
  btnBrowser->setEnabled(model_.btnBrowser.Enabled);
  Progress->setMaximum(std::max(0, model_.Progress.Max));
  Progress->setValue(std::clamp(model_.Progress.Position, 0, std::max(0, model_.Progress.Max)));
}

void TxbrlHTMLProtocolWindow::PrintPreview() {
  Flush();
  QPrintPreviewDialog preview(this);
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) {
    // The page prints asynchronously; the preview wants its pages now.
    QEventLoop loop;
    connect(protocol_, &QWebEngineView::printFinished, &loop, &QEventLoop::quit);
    protocol_->print(printer);
    loop.exec();
  });
  preview.exec();
}

void TxbrlHTMLProtocolWindow::ShowFindDialog() {
  bool ok = false;
  const QString text = QInputDialog::getText(this, QString::fromUtf8("Поиск"), QString::fromUtf8("Найти:"),
                                             QLineEdit::Normal, lastFind_, &ok);
  if (!ok) return;
  lastFind_ = text;
  protocol_->findText(text);
}

void TxbrlHTMLProtocolWindow::closeEvent(QCloseEvent* event) {
  if (!model_.FormCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace tarq
