/*
 * Implements the Qt dialog and the state machine behind the progress window. Show creates a dialog
 * through the services, passes it the title, caption and position, polls it for a cancel press and
 * destroys it at the end. The file-wide lastShowTick holds the clock value of the newest dialog of
 * any window.
 */
#include "browser/progresswindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>

#include "core/uniquenames.h"
#include "runtime/messagehook.h"

namespace tarq {

namespace {

// When the last progress window of any object appeared.
std::atomic<uint32_t> lastShowTick{0};

class TQtProgressDialog : public IProgressDialog {
 public:
  TQtProgressDialog() {
    dialog_.setWindowModality(Qt::ApplicationModal);
    dialog_.setWindowFlags(dialog_.windowFlags() & ~Qt::WindowMinimizeButtonHint);
    dialog_.setCancelButtonText(QString::fromUtf8("Отмена"));
    dialog_.setLabelText(QString());
    dialog_.setMinimumDuration(0);
    // With auto close and auto reset off, reaching the maximum leaves the dialog shown; only Show
    // removes it.
    dialog_.setAutoClose(false);
    dialog_.setAutoReset(false);
    // What the window says once the user has asked to stop.
    QObject::connect(&dialog_, &QProgressDialog::canceled, &dialog_, [this] {
      dialog_.setLabelText(QString::fromUtf8("Выполняется прерывание операции ..."));
    });
    dialog_.show();
  }
  void SetTitle(const std::string& title) override {
    dialog_.setWindowTitle(QString::fromStdString(title));
  }
  void SetLine(const std::string& text) override {
    if (!dialog_.wasCanceled()) dialog_.setLabelText(QString::fromStdString(text));
  }
  void SetProgress(int position, int max) override {
    // A maximum of zero or less gives a 0..0 range, which QProgressDialog shows as a busy
    // indicator; position 12 of 10 shows 10.
    dialog_.setMaximum(max > 0 ? max : 0);
    dialog_.setValue(max > 0 ? std::min(position, max) : 0);
    QApplication::processEvents();
  }
  bool CancelPressed() override {
    QApplication::processEvents();
    return dialog_.wasCanceled();
  }

 private:
  QProgressDialog dialog_;
};

// A nested event loop runs until the timer fires, so windows keep repainting during the wait.
void WaitProcessingEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

TProgressServices DefaultProgressServices() {
  TProgressServices services;
  services.CreateDialog = [] { return std::make_unique<TQtProgressDialog>(); };
  services.Clock = [] { return GetTickCount(); };
  services.Wait = WaitProcessingEvents;
  services.ConfirmCancel = [] {
    return MessageHook(nullptr, "Прервать операцию?", "Подтверждение",
                       kMbYesNo | kMbIconQuestion | 0x100) == kIdYes;
  };
  return services;
}

TProgressWindow::TProgressWindow(TProgressServices services) : services_(std::move(services)) {}

TProgressWindow::~TProgressWindow() = default;

bool TProgressWindow::Show(const std::string& title, const std::string& caption, int position,
                           int max) {
  bool goOn = true;
  if (dialog_ != nullptr) {
    if (position == max) {
      // Unsigned subtraction stays right across a clock wrap: shown at 1000 and ended at 3000
      // gives 2000, so the wait is 3100 ms.
      const uint32_t shownFor = services_.Clock() - lastShowTick.load();
      if (shownFor < static_cast<uint32_t>(kMinShowMs))
        services_.Wait(static_cast<int>(kMinShowMs - shownFor));
      dialog_.reset();
      return true;
    }
    // A confirmed cancel makes Show return false; a refused one drops the cancelled dialog, so the
    // block below builds a fresh one.
    if (dialog_->CancelPressed()) {
      goOn = !services_.ConfirmCancel();
      dialog_.reset();
    }
  }
  // Position 10 of 10 with no window opens none, but 0 of 0 does; a fresh window restarts the
  // shared timing.
  if (goOn && dialog_ == nullptr && (position == 0 || position != max)) {
    dialog_ = services_.CreateDialog();
    lastShowTick = services_.Clock();
  }
  if (goOn && dialog_ != nullptr) {
    dialog_->SetTitle(title);
    dialog_->SetLine(caption);
    dialog_->SetProgress(position, max);
  }
  return goOn;
}

}  // namespace tarq
