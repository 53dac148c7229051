// The date-interval dialog "Интервал дат": the interval text above two
// date pickers and two calendars, start and end, kept in step by
// TIntervalEditorModel (grid/intervaleditor.h). Made once, on first use,
// and kept for the process.
#pragma once

#include <QDialog>
#include <string>

#include "grid/intervaleditor.h"

class QCalendarWidget;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace tarq {

class TIntervalEditorForm : public QDialog {
 public:
  TIntervalEditorForm();

  // Shows the dialog modally on text; true with the edited text in text
  // when OK was pressed.
  bool Execute(std::string& text, TDateTime defaultDate);
  const TIntervalEditorModel& Model() const { return model_; }

  // The one form, made on first use.
  static TIntervalEditorForm& Instance();

  QLineEdit* ed = nullptr;
  QDateEdit* DateTimePicker1 = nullptr;
  QDateEdit* DateTimePicker2 = nullptr;
  QCalendarWidget* MonthCalendar1 = nullptr;
  QCalendarWidget* MonthCalendar2 = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 protected:
  // The text edit active, its whole text selected.
  void showEvent(QShowEvent* event) override;

 private:
  // The four date controls from the model, without echoes.
  void ShowDates();
  void StartPicked(QDate date);
  void EndPicked(QDate date);

  TIntervalEditorModel model_;
};

// Makes ExecuteIntervalEditor run this dialog.
void InstallQtIntervalEditor();

}  // namespace tarq
