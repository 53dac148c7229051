/*
 * Keeps the comment editor's model and its runner. EditText fills one process-wide form, hands it
 * to the runner and copies the memo back only on confirmation.
 */
#include "editor/dialogs/commform.h"

namespace tarq {
namespace {

TCommFormRunner& CommFormRunner() {
  static TCommFormRunner runner;
  return runner;
}

}  // namespace

void TcommForm::SetBox(const std::string& text) {
  box_.clear();
  box_.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      box_ += "\r\n";
      // CR LF counts as one break: "a\r\nb" and "a\nb" both store "a\r\nb".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      box_ += c;
    }
  }
}

void SetCommFormRunner(TCommFormRunner runner) { CommFormRunner() = std::move(runner); }

bool EditText(const std::string& caption, std::string& text) {
  static TcommForm form;
  form.Caption = caption;
  form.SetBox(text);
  if (!CommFormRunner() || !CommFormRunner()(form)) return false;
  text = form.Box();
  return true;
}

}  // namespace tarq
