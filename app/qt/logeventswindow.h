// The event log window "Журнал событий" on Qt Widgets over TlogEventsFrm
// (app/logevents.h): the kinds, the span, "Показать", the list of events
// and "Закрыть".
#pragma once

#include <QDialog>

#include "app/logevents.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QTreeWidget;

namespace tarq {

class TlogEventsWindow : public QDialog {
 public:
  explicit TlogEventsWindow(TlogEventsFrm& model, QWidget* parent = nullptr);

  QCheckBox* ErrorsBox = nullptr;
  QCheckBox* WarningsBox = nullptr;
  QCheckBox* SuccessesBox = nullptr;
  QComboBox* Period = nullptr;
  QPushButton* ShowButton = nullptr;
  QTreeWidget* List = nullptr;
  QPushButton* CloseButton = nullptr;

 private:
  void ShowEvents();

  TlogEventsFrm& model_;
};

// Makes ShowStorageLog show this window (made once, then reused).
void InstallLogEventsWindow();
void FreeLogEventsWindow();

}  // namespace tarq
