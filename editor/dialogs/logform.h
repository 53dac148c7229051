// The shared log window "Протокол": one per process (logForm), into which
// long operations of several windows write their lines while they run, with
// an optional progress bar. TlogForm is the model; a window (editor/dialogs/qt/)
// attaches as its view and follows it. Without a view the lines are kept
// all the same, so headless runs can read them.
#pragma once

#include <string>
#include <vector>

namespace tarq {

constexpr char kLogFormCaption[] = "Протокол";
constexpr char kLogFormClose[] = "Закрыть протокол";

// What the window does for the model.
class ILogFormView {
 public:
  virtual ~ILogFormView() = default;
  virtual void LogCleared() = 0;
  virtual void LineAdded(const std::string& line) = 0;
  // Caption or progress changed.
  virtual void StateChanged() = 0;
  virtual void ShowAndRaise() = 0;
  virtual void HideWindow() = 0;
  // Lets the window paint what changed.
  virtual void ProcessMessages() = 0;
  // The window as owner of message boxes.
  virtual void* Handle() = 0;
};

class TlogForm {
 public:
  TlogForm() = default;
  TlogForm(const TlogForm&) = delete;
  TlogForm& operator=(const TlogForm&) = delete;

  // The view stays the caller's; null detaches it.
  void SetView(ILogFormView* view) { view_ = view; }
  ILogFormView* View() const { return view_; }

  const std::string& Caption() const { return caption_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  bool Visible() const { return visible_; }
  bool ProgressVisible() const { return progressVisible_; }
  int ProgressMax() const { return progressMax_; }
  int ProgressPosition() const { return progressPosition_; }

  // With a caption a new log starts: number, when not 0, is the progress
  // maximum and shows the bar (0 hides it), the log is emptied, the window
  // takes the caption and comes to the front. Without a caption a number
  // that is not 0 is the progress position. Then line is appended.
  void ShowLog(const std::string& caption, const std::string& line, int number);

  // What another window feeding the log uses: empties the log; appends a
  // line, showing the window when hidden; brings the window to the front.
  void Clear();
  void Add(const std::string& line);
  void BringToFront();

  // "Закрыть протокол": empties the log, sets the progress to 0, closes.
  void CloseLog();
  // The window was closed by its frame.
  void WindowClosed() { visible_ = false; }

  // The owner for message boxes about the log: the window, or none.
  void* Handle() const { return view_ != nullptr ? view_->Handle() : nullptr; }

 private:
  void Append(const std::string& line);
  void Show();

  ILogFormView* view_ = nullptr;
  std::string caption_ = kLogFormCaption;
  std::vector<std::string> lines_;
  bool visible_ = false;
  bool progressVisible_ = false;
  int progressMax_ = 100;
  int progressPosition_ = 0;
};

// The process's log window, made on first use.
TlogForm& logForm();

// logForm().ShowLog.
void ShowLog(const std::string& caption, const std::string& line, int number);

}  // namespace tarq
