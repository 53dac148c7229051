// The window of the shared log "Протокол" (editor/dialogs/logform.h): it attaches
// to the process's log as its view and shows its lines and progress as
// they come, from whichever window writes them. Work that writes the log
// often runs under a modal window (the package window): the log stays
// usable over it, so that "Закрыть протокол" closes it at once.
#pragma once

#include <QPointer>
#include <QWidget>

#include "editor/dialogs/logform.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tarq {

class TlogFormView : public QWidget, public ILogFormView {
  Q_OBJECT

 public:
  // Attaches to model and detaches when destroyed.
  explicit TlogFormView(TlogForm& model, QWidget* parent = nullptr);
  ~TlogFormView() override;

  QPlainTextEdit* Log = nullptr;
  QProgressBar* Progress = nullptr;
  QPushButton* BtnClose = nullptr;

  void LogCleared() override;
  void LineAdded(const std::string& line) override;
  void StateChanged() override;
  void ShowAndRaise() override;
  void HideWindow() override;
  void ProcessMessages() override;
  void* Handle() override { return this; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Makes the log a transient of the active modal window (none: nothing
  // changes) until that window hides, so that the modal window does not
  // block it.
  void StayUsableOverModal();

  TlogForm& model_;
  // The modal window the log is a transient of, watched until it hides.
  QPointer<QWidget> modalOwner_;
};

}  // namespace tarq
