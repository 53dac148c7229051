/*
 * Registers an owner's dictionary calls under an identifier through a forwarder that the link
 * creates anew on each registration. The forwarder passes every call on to the owner, falls back
 * from the Ex calls to the plain ones when the owner has no Ex interface, and answers false or
 * does nothing once detached. SetId during loading only stores the identifier, Loaded then
 * registers it, later changes unregister the old identifier before registering the new one, and
 * the destructor unregisters.
 */
#include "dicts/dictlink.h"

#include "platform/stringlist.h"

namespace tarq {

class TDictionaryLink::TForwarder : public IFastDictionary, public IFastDictionaryEx {
 public:
  TForwarder(IFastDictionary* owner, IFastDictionaryEx* ownerEx) : owner_(owner), ownerEx_(ownerEx) {}
  // Once detached, calls that still reach this forwarder through a shared pointer held elsewhere
  // return false or do nothing instead of reaching the owner.
  void Detach() {
    owner_ = nullptr;
    ownerEx_ = nullptr;
  }

  bool CheckValue(const std::string& dictId, int column, bool verify, TStringList& fields,
                  const std::string& key) override {
    return owner_ && owner_->CheckValue(dictId, column, verify, fields, key);
  }
  bool SelectValue(const std::string& dictId, int column, const std::string& caption,
                   std::string& key) override {
    return owner_ && owner_->SelectValue(dictId, column, caption, key);
  }
  void FillList(const std::string& dictId, int column, TStringList& list) override {
    if (owner_) owner_->FillList(dictId, column, list);
  }
  void Reset() override {
    if (owner_) owner_->Reset();
  }

  bool CheckValueEx(const std::string& dictId, int column, bool verify, TStringList& fields,
                    const std::string& key, const std::string& filter) override {
    // With no Ex interface the filter is dropped and the plain call answers, so a caller still
    // gets a result.
    if (ownerEx_) return ownerEx_->CheckValueEx(dictId, column, verify, fields, key, filter);
    return CheckValue(dictId, column, verify, fields, key);
  }
  bool SelectValueEx(const std::string& dictId, int column, const std::string& caption,
                     std::string& key, const std::string& filter) override {
    if (ownerEx_) return ownerEx_->SelectValueEx(dictId, column, caption, key, filter);
    return SelectValue(dictId, column, caption, key);
  }
  void FillListEx(const std::string& dictId, int column, TStringList& list,
                  const std::string& filter) override {
    if (ownerEx_)
      ownerEx_->FillListEx(dictId, column, list, filter);
    else
      FillList(dictId, column, list);
  }

 private:
  IFastDictionary* owner_;
  IFastDictionaryEx* ownerEx_;
};

TDictionaryLink::~TDictionaryLink() {
  if (!id_.empty()) Unregister();
}

void TDictionaryLink::Loaded() {
  loading_ = false;
  if (!id_.empty()) Register();
}

// While loading, the identifier is only stored; Loaded registers it once loading ends, so no
// registration happens before then.
void TDictionaryLink::SetId(const std::string& value) {
  if (loading_) {
    id_ = value;
    return;
  }
  // Setting the same identifier again keeps the current registration untouched.
  if (value == id_) return;
  if (!id_.empty()) Unregister();
  id_ = value;
  if (!id_.empty()) Register();
}

void TDictionaryLink::Register() {
  // A fresh forwarder per registration takes owner_ and ownerEx_ as they are now; a null ownerEx_
  // makes the Ex calls fall back.
  forwarder_ = std::make_shared<TForwarder>(owner_, ownerEx_);
  RegisterDictionary(id_, forwarder_);
}

void TDictionaryLink::Unregister() {
  // Only this component's own entry: another may have registered the
  // identifier since.
  UnregisterDictionary(id_, forwarder_.get());
  // Detach after unregistering, so a forwarder kept alive by a holder cannot call the owner.
  if (forwarder_) forwarder_->Detach();
  forwarder_.reset();
}

}  // namespace tarq
