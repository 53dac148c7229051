// The progress window with a cancel button that the window-services object
// shows for page scripts and the HTTP object shows while it downloads. A
// window stays on the screen at least kMinShowMs from the moment the last
// progress window of the process appeared, so that short work does not make
// it flash. The window, the clock, the wait and the cancel question are
// services, so that the state machine runs headless in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarq {

class IProgressDialog {
 public:
  virtual ~IProgressDialog() = default;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetLine(const std::string& text) = 0;
  virtual void SetProgress(int position, int max) = 0;
  // Has the user pressed the cancel button?
  virtual bool CancelPressed() = 0;
};

struct TProgressServices {
  std::function<std::unique_ptr<IProgressDialog>()> CreateDialog;
  std::function<uint32_t()> Clock;        // milliseconds
  std::function<void(int ms)> Wait;       // keeps the user interface alive
  std::function<bool()> ConfirmCancel;    // true: the user wants to stop
};

// The services on Qt Widgets and the message hook.
TProgressServices DefaultProgressServices();

class TProgressWindow {
 public:
  static constexpr int kMinShowMs = 5100;

  explicit TProgressWindow(TProgressServices services = DefaultProgressServices());
  ~TProgressWindow();
  TProgressWindow(const TProgressWindow&) = delete;
  TProgressWindow& operator=(const TProgressWindow&) = delete;

  // Shows or advances the window; position == max ends it. False when the
  // user has confirmed cancelling (the window is then gone).
  bool Show(const std::string& title, const std::string& caption, int position, int max);
  bool Shown() const { return dialog_ != nullptr; }

 private:
  TProgressServices services_;
  std::unique_ptr<IProgressDialog> dialog_;
};

}  // namespace tarq
