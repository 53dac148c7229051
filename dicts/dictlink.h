// The registration of a dictionary component under its identifier in the
// process-wide dictionary registry (grid/dictionary.h), shared by the
// dictionary components of dicts/.
//
// Ownership: the registry holds a small forwarder rather than the component,
// so that freeing the component (which unregisters it) stays in the hands of
// its owner, as with any other component on a form. After the component is
// gone the forwarder answers like an empty dictionary.
#pragma once

#include <memory>
#include <string>

#include "grid/dictionary.h"

namespace tarq {

class TDictionaryLink {
 public:
  // owner answers the registry's calls; ownerEx, when given, answers the
  // calls with a filter (else they go to owner without it).
  explicit TDictionaryLink(IFastDictionary* owner, IFastDictionaryEx* ownerEx = nullptr)
      : owner_(owner), ownerEx_(ownerEx) {}
  // Unregisters the identifier when one is registered.
  ~TDictionaryLink();
  TDictionaryLink(const TDictionaryLink&) = delete;
  TDictionaryLink& operator=(const TDictionaryLink&) = delete;

  const std::string& Id() const { return id_; }
  // While the component is being loaded only the identifier is stored;
  // Loaded registers it afterwards.
  void BeginLoading() { loading_ = true; }
  void Loaded();
  bool Loading() const { return loading_; }
  // Nothing when value is the current identifier; otherwise the old one is
  // unregistered and a non-empty new one registered.
  void SetId(const std::string& value);

 private:
  class TForwarder;
  void Register();
  void Unregister();

  IFastDictionary* owner_;
  IFastDictionaryEx* ownerEx_;
  std::string id_;
  bool loading_ = false;
  std::shared_ptr<TForwarder> forwarder_;
};

}  // namespace tarq
