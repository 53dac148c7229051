/*
 * The log's model: its lines, caption, progress and visibility are kept here, and every change is
 * passed to an attached view. ShowLog either starts a new log or moves the progress bar, and then
 * appends its line.
 */
#include "editor/dialogs/logform.h"

namespace tarq {

void TlogForm::ShowLog(const std::string& caption, const std::string& line, int number) {
  if (!caption.empty()) {
    // A number of 0 hides the bar but keeps the previous maximum.
    progressVisible_ = number != 0;
    if (number != 0) progressMax_ = number;
    progressPosition_ = 0;
    lines_.clear();
    caption_ = caption;
    if (view_ != nullptr) {
      view_->LogCleared();
      view_->StateChanged();
    }
    BringToFront();
  } else if (number != 0) {
    progressPosition_ = number;
    if (view_ != nullptr) view_->StateChanged();
  }
  // An empty line is appended too, as one empty entry.
  Append(line);
  if (view_ != nullptr) view_->ProcessMessages();
}

void TlogForm::Clear() {
  lines_.clear();
  if (view_ != nullptr) view_->LogCleared();
}

void TlogForm::Add(const std::string& line) {
  Show();
  Append(line);
  if (view_ != nullptr) view_->ProcessMessages();
}

void TlogForm::BringToFront() {
  visible_ = true;
  if (view_ != nullptr) view_->ShowAndRaise();
}

void TlogForm::CloseLog() {
  lines_.clear();
  progressPosition_ = 0;
  visible_ = false;
  if (view_ == nullptr) return;
  view_->LogCleared();
  view_->StateChanged();
  view_->HideWindow();
}

void TlogForm::Append(const std::string& line) {
  // A memo breaks an added text at its line breaks.
  size_t start = 0;
  for (;;) {
    // For example, "a\r\nb\nc" gives "a", "b" and "c", and a trailing break adds a final empty
    // line.
    const size_t end = line.find_first_of("\r\n", start);
    const std::string part = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    lines_.push_back(part);
    if (view_ != nullptr) view_->LineAdded(part);
    if (end == std::string::npos) return;
    start = end + (line.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

void TlogForm::Show() {
  // Only a hidden window is raised here, whereas BringToFront raises it every time.
  if (visible_) return;
  visible_ = true;
  if (view_ != nullptr) view_->ShowAndRaise();
}

TlogForm& logForm() {
  static TlogForm form;
  return form;
}

void ShowLog(const std::string& caption, const std::string& line, int number) {
  logForm().ShowLog(caption, line, number);
}

}  // namespace tarq
