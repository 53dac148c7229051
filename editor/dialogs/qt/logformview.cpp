#include "editor/dialogs/qt/logformview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QWindow>
#include <QVBoxLayout>

#include "editor/qt/dialogparts.h"

namespace tarq {

TlogFormView::TlogFormView(TlogForm& model, QWidget* parent) : QWidget(parent, Qt::Window), model_(model) {
  resize(672, 385);
  Log = new QPlainTextEdit(this);
  Log->setLineWrapMode(QPlainTextEdit::NoWrap);
  Log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Progress = new QProgressBar(this);
  Progress->setTextVisible(false);
  BtnClose = new QPushButton(kLogFormClose, this);
  connect(BtnClose, &QPushButton::clicked, this, [this] { model_.CloseLog(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Log, 1);
  layout->addWidget(Progress);
  layout->addLayout(ButtonRow({BtnClose}));
  for (const std::string& line : model.Lines()) Log->appendPlainText(Qs(line));
  StateChanged();
  model_.SetView(this);
}

TlogFormView::~TlogFormView() {
  if (model_.View() == this) model_.SetView(nullptr);
}

void TlogFormView::LogCleared() { Log->clear(); }

void TlogFormView::LineAdded(const std::string& line) { Log->appendPlainText(Qs(line)); }

void TlogFormView::StateChanged() {
  setWindowTitle(Qs(model_.Caption()));
  Progress->setVisible(model_.ProgressVisible());
  Progress->setMaximum(model_.ProgressMax());
  Progress->setValue(std::min(model_.ProgressPosition(), model_.ProgressMax()));
}

void TlogFormView::ShowAndRaise() {
  StayUsableOverModal();
  show();
  raise();
  activateWindow();
}

void TlogFormView::HideWindow() { hide(); }

void TlogFormView::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TlogFormView::StayUsableOverModal() {
  QWidget* modal = QApplication::activeModalWidget();
  // A message box the log owns is the log's own.
  if (modal == nullptr || modal->window() == this || isAncestorOf(modal)) return;
  QWindow* owner = modal->window()->windowHandle();
  if (owner == nullptr) return;
  if (windowHandle() == nullptr) create();
  QWindow* own = windowHandle();
  if (own->transientParent() == owner) return;
  disconnect(modalHidden_);
  own->setTransientParent(owner);
  modalHidden_ = connect(owner, &QWindow::visibleChanged, this, [this, owner](bool visible) {
    if (visible || windowHandle() == nullptr || windowHandle()->transientParent() != owner) return;
    disconnect(modalHidden_);
    windowHandle()->setTransientParent(nullptr);
  });
}

bool TlogFormView::event(QEvent* event) {
  // A modal window opened while the log shows.
  if (event->type() == QEvent::WindowBlocked) StayUsableOverModal();
  return QWidget::event(event);
}

void TlogFormView::closeEvent(QCloseEvent* event) {
  model_.WindowClosed();
  QWidget::closeEvent(event);
}

}  // namespace tarq
