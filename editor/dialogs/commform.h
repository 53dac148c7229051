// The multi-line text editor "Комментарий" through which the system edits
// captions, cell texts, comments and descriptions. TcommForm is the dialog's
// model; its window (editor/dialogs/qt/) shows it through the installed runner.
#pragma once

#include <functional>
#include <string>

namespace tarq {

constexpr char kCommFormCaption[] = "Комментарий";

class TcommForm {
 public:
  std::string Caption = kCommFormCaption;

  // The memo's text: lines joined by CR LF, as the callers store texts.
  const std::string& Box() const { return box_; }
  // Any of CR LF, LF or CR breaks a line.
  void SetBox(const std::string& text);
  // "Очистить".
  void Clear() { box_.clear(); }

 private:
  std::string box_;
};

// Shows the form modally; true when closed with OK.
using TCommFormRunner = std::function<bool(TcommForm& form)>;
// Without a runner EditText answers as if cancelled.
void SetCommFormRunner(TCommFormRunner runner);

// Edits text under caption; on OK text takes the memo's text and the
// result is true, otherwise text stays as it was.
bool EditText(const std::string& caption, std::string& text);

}  // namespace tarq
