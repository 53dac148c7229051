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
  connect(protocol_, &QWebEngineView::loadFinished, this, &TxbrlHTMLProtocolWindow::PageLoaded);

  flushTimer_ = new QTimer(this);
  connect(flushTimer_, &QTimer::timeout, this, &TxbrlHTMLProtocolWindow::Flush);
  flushTimer_->start(100);
  ControlsChanged();
  Flush();
}

TxbrlHTMLProtocolWindow::~TxbrlHTMLProtocolWindow() {
  model_.Window = nullptr;
  if (xbrlHTMLProtocolForm == this) xbrlHTMLProtocolForm = nullptr;
}

void TxbrlHTMLProtocolWindow::Flush() {
  TProtocolDocument& doc = model_.Document();
  if (shownDocument_ != model_.DocumentNumber()) {
    // A new document: the page starts over and gets it whole once loaded;
    // meanwhile its changes gather in the journal.
    shownDocument_ = model_.DocumentNumber();
    pageReady_ = false;
    doc.SetJournal(true);
    protocol_->setHtml(Shell(++shellLoad_), QUrl("about:blank"));
    return;
  }
  if (!pageReady_) {
    AskPageReady();
    return;
  }
  if (!doc.JournalPending()) return;
  RunJournal(doc.TakeJournal());
}

void TxbrlHTMLProtocolWindow::RunJournal(const std::string& script) {
  const int number = model_.DocumentNumber();
  const int sent = ++journalSent_;
  protocol_->page()->runJavaScript(QString::fromStdString(script), [this, number, sent](const QVariant& mismatch) {
    // An invalid value comes when the page goes: nothing to do then.
    if (!mismatch.isValid()) return;
    journalRun_ = std::max(journalRun_, sent);
    if (!mismatch.toBool() || number != model_.DocumentNumber()) return;
    // The page made other elements of a piece of HTML than the document
    // holds: it starts over, and gets every node made one by one.
    model_.Document().SetJournalExact(true);
    shownDocument_ = -1;
  });
}

void TxbrlHTMLProtocolWindow::PageLoaded(bool ok) {
  if (ok && !pageReady_) AskPageReady();
}

void TxbrlHTMLProtocolWindow::AskPageReady() {
  // A load's finish can come late, after the next document has asked for its
  // page, or early, before that page has its body: the page itself says
  // which load set it, and only the shell of the last load gets the
  // document. Until it does, every flush asks again.
  const int load = shellLoad_;
  protocol_->page()->runJavaScript(
      "document.body && document.body.getAttribute('data-document') || ''",
      [this, load](const QVariant& marked) {
        // An invalid value comes when the page goes: the window goes with it.
        if (!marked.isValid() || marked.toString() != QString::number(load)) return;
        if (pageReady_ || load != shellLoad_) return;
        RunJournal(model_.Document().ReplayScript());
        pageReady_ = true;
      });
}

bool TxbrlHTMLProtocolWindow::PageCurrent() const {
  return pageReady_ && shownDocument_ == model_.DocumentNumber() && !model_.Document().JournalPending() &&
         journalRun_ == journalSent_;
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
