/*
 * Shows a data import run in a Qt window: a read-only log kept scrolled to its last line, a
 * progress bar, and a stop button that gives way to an OK button when the run ends. Button clicks
 * go to the runner model TdataImportFrm. InstallDataImportWindow registers a maker that hands each
 * runner a new window and the shared Qt UI pump. FreeDataImportWindow unregisters the maker and
 * deletes the window before freeing the import.
 */
#include "app/import/qt/dataimportwindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include "editor/qt/qtuipump.h"

namespace tarq {

namespace {

// One window at a time; the pump lives as long as the program, so a runner can keep a pointer to
// it.
TdataImportWindow* window = nullptr;
TQtUiPump pump;

}  // namespace

TdataImportWindow::TdataImportWindow(TdataImportFrm& model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model) {
  setWindowTitle(QString::fromUtf8(kDataImportCaption));
  resize(640, 420);
  auto* layout = new QVBoxLayout(this);
  memo = new QPlainTextEdit(this);
  memo->setReadOnly(true);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(memo, 1);
  progress = new QProgressBar(this);
  progress->setTextVisible(false);
  layout->addWidget(progress);
  auto* panel = new QHBoxLayout();
  panel->addStretch(1);
  btnStop = new QPushButton(QStringLiteral("Прервать"), this);
  btnClose = new QPushButton(QStringLiteral("OK"), this);
  btnClose->setDefault(true);
  btnClose->hide();
  panel->addWidget(btnStop);
  panel->addWidget(btnClose);
  layout->addLayout(panel);
  connect(btnStop, &QPushButton::clicked, this, [this] { model_.btnStopClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] {
    model_.btnCloseClick();
    // OK hides the window after telling the runner; the window itself lasts until the next maker
    // call or FreeDataImportWindow deletes it.
    hide();
  });
}

void TdataImportWindow::ShowWindow() {
  // A run started from a modal window (the data operations window) would
  // find this window blocked by it, its stop button with it, unless the
  // window belongs to that one.
  QWidget* modal = QApplication::activeModalWidget();
  // winId makes the native window exist, so windowHandle below is not null.
  winId();
  windowHandle()->setTransientParent(modal != nullptr && modal != this ? modal->windowHandle() : nullptr);
  show();
  raise();
}

void TdataImportWindow::RunningChanged(bool running) {
  btnStop->setVisible(running);
  btnClose->setVisible(!running);
}

void TdataImportWindow::LogCleared() { memo->clear(); }

void TdataImportWindow::LineLogged(const std::string& line) {
  memo->appendPlainText(QString::fromStdString(line));
  memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
}

void TdataImportWindow::ProgressChanged(int maximum, int position) {
  // A negative maximum becomes zero and the position is kept inside the range; (10, 12) shows 10
  // of 10.
  progress->setMaximum(std::max(maximum, 0));
  progress->setValue(std::clamp(position, 0, std::max(maximum, 0)));
}

void InstallDataImportWindow() {
  SetDataImportViewMaker([](TdataImportFrm& runner) -> IDataImportView* {
    runner.Pump = &pump;
    // Any earlier window is deleted before its replacement is made, so only one exists.
    delete window;
    window = new TdataImportWindow(runner);
    return window;
  });
}

void FreeDataImportWindow() {
  SetDataImportViewMaker(nullptr);
  // The window first: it holds the runner it shows.
  delete window;
  window = nullptr;
  FreeDataImport();
}

}  // namespace tarq
