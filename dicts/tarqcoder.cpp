/*
 * Joins the code model, its editor window and the registry link. The constructor makes the editor
 * the model's view, and setting a property outside BeginInit/EndInit reloads the model at once.
 */
#include "dicts/tarqcoder.h"

#include "platform/stringlist.h"

namespace tarq {

TTarqCoder::TTarqCoder(std::unique_ptr<ICodeEditorUi> editor) : editor_(std::move(editor)) {
  coder_.SetView(editor_.get());
}

TTarqCoder::~TTarqCoder() {
  coder_.Clear();
  coder_.SetView(nullptr);
}

void TTarqCoder::EndInit() {
  loading_ = false;
  // The model loads only when a file name is set; registration follows in either case.
  if (!fileName_.empty()) Reload();
  link_.Loaded();
}

void TTarqCoder::SetCoderId(const std::string& value) { link_.SetId(value); }

void TTarqCoder::SetFileName(const std::string& value) {
  fileName_ = value;
  if (!loading_) Reload();
}

void TTarqCoder::SetFilePlace(const std::string& value) {
  filePlace_ = value;
  if (!loading_) Reload();
}

void TTarqCoder::Reload() { coder_.LoadFromFile(fileName_, filePlace_); }

bool TTarqCoder::CheckValue(const std::string&, int, bool, TStringList& fields,
                            const std::string& key) {
  // With Verify off or an empty key the value is accepted without asking the model; a valid key is
  // added to fields.
  if (!Verify || key.empty()) return true;
  if (!coder_.CheckCode(key)) return false;
  fields.Add(key);
  return true;
}

bool TTarqCoder::SelectValue(const std::string&, int, const std::string& caption,
                             std::string& key) {
  if (!editor_) return false;
  coder_.SetCode(key);
  if (!caption.empty()) editor_->SetCaption(caption);
  if (!editor_->Execute()) return false;
  // The model was already set to key, but key itself changes only on OK.
  key = coder_.Code();
  return true;
}

}  // namespace tarq
