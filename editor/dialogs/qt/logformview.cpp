#include "editor/dialogs/qt/logformview.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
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
  show();
  raise();
  activateWindow();
}

void TlogFormView::HideWindow() { hide(); }

void TlogFormView::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TlogFormView::closeEvent(QCloseEvent* event) {
  model_.WindowClosed();
  QWidget::closeEvent(event);
}

}  // namespace tarq
