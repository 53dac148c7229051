/*
 * Builds the modal date-interval dialog and keeps its text field and four date controls in step
 * through TIntervalEditorModel. Typing hands the text to the model and refreshes the pickers and
 * calendars. Picking a start or end date sets it on the model, refreshes all four controls and
 * rewrites the text from the model. Execute opens the model on the caller's text, centres the
 * dialog and returns the edited text on OK. InstallQtIntervalEditor routes the interval-editor
 * handler to the single instance.
 */
#include "grid/qt/intervaleditorform.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "grid/qt/fastgridpickers.h"
#include "platform/qt/standardbuttons.h"

namespace tarq {

namespace {

// Only the date is kept; any time of day in value is dropped.
QDate ToQDate(TDateTime value) { return ToQDateTime(value).date(); }

// Midnight of date, so a picked date carries no time of day.
TDateTime FromQDate(QDate date) { return FromQDateTime(QDateTime(date, QTime(0, 0))); }

// Spin-box pickers without a popup, since a calendar stands beside each one.
QDateEdit* NewPicker(QWidget* parent) {
  auto* picker = new QDateEdit(parent);
  picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  picker->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  picker->setCalendarPopup(false);
  return picker;
}

// Russian month and day names, weeks starting on Monday, no week-number column.
QCalendarWidget* NewCalendar(QWidget* parent) {
  auto* calendar = new QCalendarWidget(parent);
  calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
  calendar->setFirstDayOfWeek(Qt::Monday);
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  return calendar;
}

}  // namespace

TIntervalEditorForm::TIntervalEditorForm() {
  setWindowTitle(QString::fromUtf8("Интервал дат"));
  ed = new QLineEdit(this);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(19);
  ed->setFont(font);
  DateTimePicker1 = NewPicker(this);
  DateTimePicker2 = NewPicker(this);
  MonthCalendar1 = NewCalendar(this);
  MonthCalendar2 = NewCalendar(this);
  OkButton = NewStandardButton(QDialogButtonBox::Ok, this);
  CancelButton = NewStandardButton(QDialogButtonBox::Cancel, this);
  OkButton->setDefault(true);

  auto* dates = new QGridLayout;
  dates->addWidget(new QLabel(QString::fromUtf8("Начиная с даты:"), this), 0, 0);
  dates->addWidget(new QLabel(QString::fromUtf8("Заканчивая датой (на дату):"), this), 0, 1);
  dates->addWidget(DateTimePicker1, 1, 0);
  dates->addWidget(DateTimePicker2, 1, 1);
  dates->addWidget(MonthCalendar1, 2, 0);
  dates->addWidget(MonthCalendar2, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ed);
  layout->addLayout(dates);
  layout->addLayout(buttons);
  resize(427, 377);

  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // textEdited fires only on user edits, not on setText, so rewriting the text after a pick does
  // not feed back into SetText.
  connect(ed, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_.SetText(text.toStdString());
    ShowDates();
  });
  connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this](QDate date) { StartPicked(date); });
  connect(DateTimePicker2, &QDateEdit::dateChanged, this, [this](QDate date) { EndPicked(date); });
  connect(MonthCalendar1, &QCalendarWidget::clicked, this, [this](QDate date) { StartPicked(date); });
  connect(MonthCalendar2, &QCalendarWidget::clicked, this, [this](QDate date) { EndPicked(date); });
}

void TIntervalEditorForm::ShowDates() {
  // Without the blockers, setDate and setSelectedDate would emit dateChanged and call StartPicked
  // or EndPicked, rewriting the text the user is typing.
  const QSignalBlocker b1(DateTimePicker1), b2(DateTimePicker2), b3(MonthCalendar1), b4(MonthCalendar2);
  DateTimePicker1->setDate(ToQDate(model_.Start()));
  MonthCalendar1->setSelectedDate(ToQDate(model_.Start()));
  DateTimePicker2->setDate(ToQDate(model_.End()));
  MonthCalendar2->setSelectedDate(ToQDate(model_.End()));
}

void TIntervalEditorForm::StartPicked(QDate date) {
  model_.SetStart(FromQDate(date));
  ShowDates();
  // The text is rebuilt from the model, so the field shows the interval as the model formats it.
  ed->setText(QString::fromStdString(model_.Text()));
}

void TIntervalEditorForm::EndPicked(QDate date) {
  model_.SetEnd(FromQDate(date));
  ShowDates();
  ed->setText(QString::fromStdString(model_.Text()));
}

bool TIntervalEditorForm::Execute(std::string& text, TDateTime defaultDate) {
  model_.Open(text, defaultDate);
  ed->setText(QString::fromStdString(text));
  ShowDates();
  // Centred on the primary screen's work area on every call; with no screen the position stays as
  // it was.
  if (const QScreen* screen = QApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  // On cancel or close, text is left untouched.
  if (exec() != QDialog::Accepted) return false;
  text = ed->text().toStdString();
  return true;
}

void TIntervalEditorForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ed->setFocus();
  ed->selectAll();
}

TIntervalEditorForm& TIntervalEditorForm::Instance() {
  // QPointer turns null once the form is deleted, so a later call builds a new form rather than
  // using a freed one.
  static QPointer<TIntervalEditorForm> form;
  if (!form) {
    form = new TIntervalEditorForm;
    // The form is freed when the application is about to quit, while Qt is still running.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, form, &QObject::deleteLater);
  }
  return *form;
}

void InstallQtIntervalEditor() {
  SetIntervalEditorHandler(
      [](std::string& text, TDateTime defaultDate) { return TIntervalEditorForm::Instance().Execute(text, defaultDate); });
}

}  // namespace tarq
