/*
 * Shows the storage event log in a modal dialog over a TlogEventsFrm model. The checkboxes and
 * span combo start from the model's values; "Показать" copies them back, asks the model for events
 * and lists them in the tree. InstallLogEventsWindow registers a runner that makes the window on
 * its first call and reuses it. FreeLogEventsWindow unregisters that runner and deletes the window
 * before freeing the storage log.
 */
#include "app/qt/logeventswindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "runtime/messagehook.h"

namespace tarq {

namespace {

// The QPointer becomes null when the window is deleted, so the runner then makes a new one.
QPointer<TlogEventsWindow> logEventsWindow;

}  // namespace

TlogEventsWindow::TlogEventsWindow(TlogEventsFrm& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(QString::fromUtf8(TlogEventsFrm::kCaption));
  ErrorsBox = new QCheckBox(QString::fromUtf8("Ошибки"), this);
  WarningsBox = new QCheckBox(QString::fromUtf8("Предупреждения"), this);
  SuccessesBox = new QCheckBox(QString::fromUtf8("Успешные события"), this);
  Period = new QComboBox(this);
  for (const TlogEventsFrm::TSpan& span : TlogEventsFrm::Spans())
    Period->addItem(QString::fromUtf8(span.Caption));
  ErrorsBox->setChecked(model_.Errors);
  WarningsBox->setChecked(model_.Warnings);
  SuccessesBox->setChecked(model_.Successes);
  Period->setCurrentIndex(model_.Span);
  ShowButton = new QPushButton(QString::fromUtf8("Показать"), this);
  List = new QTreeWidget(this);
  List->setRootIsDecorated(false);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  List->setEditTriggers(QAbstractItemView::NoEditTriggers);
  List->setHeaderLabels({QString::fromUtf8("Тип события"), QString::fromUtf8("Дата и время"),
                         QString::fromUtf8("Описание события")});
  List->setColumnWidth(0, 100);
  List->setColumnWidth(1, 120);
  List->header()->setStretchLastSection(true);
  List->header()->setMinimumSectionSize(60);
  CloseButton = new QPushButton(QString::fromUtf8("Закрыть"), this);

  auto* choice = new QHBoxLayout;
  choice->addWidget(ErrorsBox);
  choice->addWidget(WarningsBox);
  choice->addWidget(SuccessesBox);
  choice->addStretch(1);
  choice->addWidget(Period);
  choice->addWidget(ShowButton);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choice);
  layout->addWidget(List, 1);
  layout->addLayout(bottom);
  resize(100 + 120 + 400 + 60, 420);

  connect(ShowButton, &QPushButton::clicked, this, [this] { ShowEvents(); });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TlogEventsWindow::ShowEvents() {
  model_.Errors = ErrorsBox->isChecked();
  model_.Warnings = WarningsBox->isChecked();
  model_.Successes = SuccessesBox->isChecked();
  model_.Span = Period->currentIndex();
  try {
    // After a failure the message is shown and the list is still refilled from whatever Events()
    // returns.
    model_.Show();
  } catch (const std::exception& e) {
    MessageHook(this, e.what(), "Ошибка", kMbOk | kMbIconError);
  }
  List->clear();
  for (const TlogEventsFrm::TEvent& event : model_.Events()) {
    new QTreeWidgetItem(List, {QString::fromStdString(event.Kind),
                               QString::fromStdString(event.Time),
                               QString::fromStdString(event.Description)});
  }
}

void InstallLogEventsWindow() {
  SetLogEventsRunner([](TlogEventsFrm& model) {
    // The window stays bound to the model of the call that made it; a different model passed later
    // is not used.
    if (logEventsWindow.isNull()) logEventsWindow = new TlogEventsWindow(model);
    logEventsWindow->exec();
  });
}

void FreeLogEventsWindow() {
  // The runner is cleared first, so no new window can be made after the delete. Deleting the null
  // pointer of a never-opened window does nothing.
  SetLogEventsRunner(nullptr);
  delete logEventsWindow.data();
  FreeStorageLog();
}

}  // namespace tarq
