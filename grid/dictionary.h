// Dictionaries that cells take their values from (code lists, HTML
// dictionary pages, structured-code editors), and the process-wide registry
// that finds one by its identifier. Dictionary components register
// themselves when their identifier is set and unregister when freed; report
// grids look the identifier of a cell up here first.
//
// Ownership: the registry holds a counted reference to each dictionary
// registered, so a dictionary lives at least as long as it is registered.
// Where that is a forwarder to a component owned elsewhere, the registry can
// also name the component's owning reference without holding it: every
// window that uses the dictionary then holds it, and it lives as long as
// one of them does.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

class TStringList;

class IFastDictionary {
 public:
  virtual ~IFastDictionary() = default;
  // Looks key up in column of the dictionary dictId (one object may serve
  // several identifiers); when found, appends the entry's fields to fields
  // and answers true. verify lets the dictionary run a check that costs
  // more than a lookup.
  virtual bool CheckValue(const std::string& dictId, int column, bool verify, TStringList& fields,
                          const std::string& key) = 0;
  // Lets the user choose; key is the current key on entry and the chosen
  // one on success.
  virtual bool SelectValue(const std::string& dictId, int column, const std::string& caption,
                           std::string& key) = 0;
  // The items, one line each: key, "=", value.
  virtual void FillList(const std::string& dictId, int column, TStringList& list) = 0;
  // Drops what is cached, so that the next use loads it again.
  virtual void Reset() = 0;
};

// The same with a filter, extra data for the dictionary (a report cell's
// period). An editor asks for this first (dynamic_cast) and falls back to
// IFastDictionary.
class IFastDictionaryEx {
 public:
  virtual ~IFastDictionaryEx() = default;
  virtual bool CheckValueEx(const std::string& dictId, int column, bool verify, TStringList& fields,
                            const std::string& key, const std::string& filter) = 0;
  virtual bool SelectValueEx(const std::string& dictId, int column, const std::string& caption,
                             std::string& key, const std::string& filter) = 0;
  virtual void FillListEx(const std::string& dictId, int column, TStringList& list,
                          const std::string& filter) = 0;
};

// Identifiers in order of first registration, matched without regard to
// letter case (Cyrillic included). Safe to use from several threads.
class TDictionaryRegistry {
 public:
  TDictionaryRegistry() = default;
  TDictionaryRegistry(const TDictionaryRegistry&) = delete;
  TDictionaryRegistry& operator=(const TDictionaryRegistry&) = delete;
  // Releases the references one by one, newest last.
  ~TDictionaryRegistry();

  // Appends id with dict; an identifier already registered keeps its place
  // and spelling and gets dict in place of its dictionary.
  void Register(std::string_view id, std::shared_ptr<IFastDictionary> dict);
  // Nothing when id is not registered.
  void Unregister(std::string_view id);
  // Only while id is registered with dict: a component that goes removes
  // its own registration, never one that replaced it.
  void Unregister(std::string_view id, const IFastDictionary* dict);
  // Notes owner as the component that answers for id, so that others who
  // look id up can share it (SharedOwner); nothing when id is not
  // registered. A new registration of id forgets it.
  void ShareOwner(std::string_view id, const std::shared_ptr<IFastDictionary>& owner);
  // The component noted for id while it lives; nullptr otherwise.
  std::shared_ptr<IFastDictionary> SharedOwner(std::string_view id) const;
  // The dictionary of id; nullptr when none is registered.
  std::shared_ptr<IFastDictionary> Find(std::string_view id) const;
  // The identifiers as they were first spelt, in order.
  std::vector<std::string> Ids() const;

 private:
  struct TEntry {
    std::string Id;
    std::shared_ptr<IFastDictionary> Dict;
    std::weak_ptr<IFastDictionary> Owner;
  };
  // Index of id in entries_, or -1; the caller holds the lock.
  int IndexOf(std::string_view id) const;

  mutable std::mutex lock_;
  std::vector<TEntry> entries_;
};

// The process-wide registry: made at start-up before any form, freed at the
// end. Register raises Exception while there is none; Unregister then does
// nothing and FindDictionary finds nothing, so that components freed late
// go quietly.
void CreateDictionaryRegistry();
void FreeDictionaryRegistry();
void RegisterDictionary(std::string_view id, std::shared_ptr<IFastDictionary> dict);
void UnregisterDictionary(std::string_view id);
void UnregisterDictionary(std::string_view id, const IFastDictionary* dict);
void ShareDictionaryOwner(std::string_view id, const std::shared_ptr<IFastDictionary>& owner);
// The component that answers for id, to be held by one more user; nullptr
// when none was noted or it is gone.
std::shared_ptr<IFastDictionary> SharedDictionaryOwner(std::string_view id);
// dict is cleared first; true when id is registered, with its dictionary.
bool FindDictionary(std::string_view id, std::shared_ptr<IFastDictionary>& dict);

}  // namespace tarq
