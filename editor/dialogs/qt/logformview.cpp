/*
 * Shows a TlogForm as a top-level window. The constructor fills the edit with the lines already in
 * the model, applies its state and registers itself as the model's view; the model then pushes
 * LogCleared, LineAdded and StateChanged calls. While a modal window is active,
 * StayUsableOverModal makes this window a transient of it and watches it through an event filter,
 * undoing the link when it hides. Closing tells the model, and the destructor unregisters only if
 * the model still points here.
 */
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
  // The value is capped at the maximum because the bar leaves its value unchanged for one out of
  // range. For example, position 12 with maximum 10 shows 10.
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
  if (modal == nullptr) return;
  // A message box the log owns is the log's own: making the log its
  // transient would make a loop of owners.
  for (const QWidget* w = modal; w != nullptr; w = w->parentWidget())
    if (w == this) return;
  QWindow* owner = modal->window()->windowHandle();
  if (owner == nullptr) return;
  // A native window handle exists only once the widget is created, so create() makes one and the
  // transient parent can be set before the window is first shown.
  if (windowHandle() == nullptr) create();
  QWindow* own = windowHandle();
  // Nothing to do when the window is already attached to this owner, or is an ancestor of it,
  // where linking would form a loop.
  if (own->transientParent() == owner || own->isAncestorOf(owner, QWindow::IncludeTransients)) return;
  if (modalOwner_) modalOwner_->removeEventFilter(this);
  modalOwner_ = modal->window();
  modalOwner_->installEventFilter(this);
  own->setTransientParent(owner);
}

bool TlogFormView::event(QEvent* event) {
  // A modal window opened while the log shows.
  if (event->type() == QEvent::WindowBlocked) StayUsableOverModal();
  return QWidget::event(event);
}

bool TlogFormView::eventFilter(QObject* watched, QEvent* event) {
  // The modal window hid: the log is nobody's again.
  if (watched == modalOwner_ && event->type() == QEvent::Hide) {
    QWindow* owner = modalOwner_->windowHandle();
    modalOwner_->removeEventFilter(this);
    modalOwner_ = nullptr;
    if (windowHandle() != nullptr && windowHandle()->transientParent() == owner)
      windowHandle()->setTransientParent(nullptr);
  }
  return QWidget::eventFilter(watched, event);
}

void TlogFormView::closeEvent(QCloseEvent* event) {
  model_.WindowClosed();
  QWidget::closeEvent(event);
}

}  // namespace tarq
