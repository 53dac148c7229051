#include "dicts/tarqcoder.h"

#include "platform/stringlist.h"

namespace tarq {

// What the registry holds: forwards to the component while it lives and
// answers like an empty dictionary after it is gone.
class TTarqCoder::TRegistration : public IFastDictionary {
 public:
  explicit TRegistration(TTarqCoder* owner) : owner_(owner) {}
  void Detach() { owner_ = nullptr; }

  bool CheckValue(const std::string& dictId, int column, bool verify, TStringList& fields,
                  const std::string& key) override {
    return owner_ && owner_->CheckValue(dictId, column, verify, fields, key);
  }
  bool SelectValue(const std::string& dictId, int column, const std::string& caption,
                   std::string& key) override {
    return owner_ && owner_->SelectValue(dictId, column, caption, key);
  }
  void FillList(const std::string&, int, TStringList&) override {}
  void Reset() override {}

 private:
  TTarqCoder* owner_;
};

TTarqCoder::TTarqCoder(std::unique_ptr<ICodeEditorUi> editor) : editor_(std::move(editor)) {
  coder_.SetView(editor_.get());
}

TTarqCoder::~TTarqCoder() {
  if (!coderId_.empty()) Unregister();
  coder_.Clear();
  coder_.SetView(nullptr);
}

void TTarqCoder::EndInit() {
  loading_ = false;
  if (!fileName_.empty()) Reload();
  if (!coderId_.empty()) Register();
}

void TTarqCoder::SetCoderId(const std::string& value) {
  if (loading_) {
    coderId_ = value;
    return;
  }
  if (value == coderId_) return;
  if (!coderId_.empty()) Unregister();
  coderId_ = value;
  if (!coderId_.empty()) Register();
}

void TTarqCoder::Register() {
  registration_ = std::make_shared<TRegistration>(this);
  RegisterDictionary(coderId_, registration_);
}

void TTarqCoder::Unregister() {
  UnregisterDictionary(coderId_);
  if (registration_) registration_->Detach();
  registration_.reset();
}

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
  key = coder_.Code();
  return true;
}

}  // namespace tarq
