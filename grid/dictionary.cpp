/*
 * Keeps the process's dictionaries as a list of entries searched one by one by identifier under a
 * single mutex, and wraps one shared registry in free functions. Each registry method takes lock_
 * before calling IndexOf. A reference that is being dropped is moved into a local declared before
 * the guard, so it is released only after the guard unlocks. The free functions copy the registry
 * pointer under their own lock and then call the registry without holding that lock, so a registry
 * freed in the meantime lives until the call ends. CreateDictionaryRegistry must come before
 * RegisterDictionary, which throws otherwise.
 */
#include "grid/dictionary.h"

#include <utility>

#include "platform/codepage.h"
#include "platform/exceptions.h"

namespace tarq {

// The entries are swapped out under the lock and reset outside it, in registration order. A
// release that calls back into this registry then finds an empty list instead of blocking on
// lock_.
TDictionaryRegistry::~TDictionaryRegistry() {
  // A dictionary freed by its release may look into the registry.
  std::vector<TEntry> entries;
  {
    std::lock_guard<std::mutex> guard(lock_);
    entries.swap(entries_);
  }
  for (TEntry& entry : entries) entry.Dict.reset();
}

// AnsiSameText makes the match case-insensitive, and the first match wins. Register never adds a
// second entry for an id already present, so there is at most one match.
int TDictionaryRegistry::IndexOf(std::string_view id) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (AnsiSameText(entries_[i].Id, id)) return static_cast<int>(i);
  return -1;
}

void TDictionaryRegistry::Register(std::string_view id, std::shared_ptr<IFastDictionary> dict) {
  std::shared_ptr<IFastDictionary> replaced;
  std::lock_guard<std::mutex> guard(lock_);
  const int index = IndexOf(id);
  if (index < 0) {
    // A new entry starts with no owner noted.
    entries_.push_back(TEntry{std::string(id), std::move(dict), {}});
    return;
  }
  // Released after the lock, in case its release reaches the registry.
  TEntry& entry = entries_[static_cast<size_t>(index)];
  // The old dictionary stays alive in replaced until the function returns, after the guard
  // declared later has unlocked.
  replaced = std::exchange(entry.Dict, std::move(dict));
  // The owner noted for the previous dictionary is dropped, so SharedOwner answers nullptr until
  // ShareOwner is called again.
  entry.Owner.reset();
}

void TDictionaryRegistry::Unregister(std::string_view id) {
  std::shared_ptr<IFastDictionary> removed;
  std::lock_guard<std::mutex> guard(lock_);
  const int index = IndexOf(id);
  if (index < 0) return;
  // The reference is moved out before the erase, so the dictionary is released at return, after
  // the unlock.
  removed = std::move(entries_[static_cast<size_t>(index)].Dict);
  entries_.erase(entries_.begin() + index);
}

void TDictionaryRegistry::Unregister(std::string_view id, const IFastDictionary* dict) {
  std::shared_ptr<IFastDictionary> removed;
  std::lock_guard<std::mutex> guard(lock_);
  const int index = IndexOf(id);
  // The check compares pointer identity only: an entry that was re-registered with another object
  // stays in place.
  if (index < 0 || entries_[static_cast<size_t>(index)].Dict.get() != dict) return;
  removed = std::move(entries_[static_cast<size_t>(index)].Dict);
  entries_.erase(entries_.begin() + index);
}

void TDictionaryRegistry::ShareOwner(std::string_view id, const std::shared_ptr<IFastDictionary>& owner) {
  std::lock_guard<std::mutex> guard(lock_);
  const int index = IndexOf(id);
  // Owner is a weak reference, so noting a component does not keep it alive.
  if (index >= 0) entries_[static_cast<size_t>(index)].Owner = owner;
}

std::shared_ptr<IFastDictionary> TDictionaryRegistry::SharedOwner(std::string_view id) const {
  std::lock_guard<std::mutex> guard(lock_);
  const int index = IndexOf(id);
  // lock() yields nullptr once the last strong holder of the noted component is gone.
  return index < 0 ? nullptr : entries_[static_cast<size_t>(index)].Owner.lock();
}

std::shared_ptr<IFastDictionary> TDictionaryRegistry::Find(std::string_view id) const {
  std::lock_guard<std::mutex> guard(lock_);
  const int index = IndexOf(id);
  // A copy of the counted reference is returned, so the caller keeps the dictionary even if it is
  // unregistered right afterwards.
  return index < 0 ? nullptr : entries_[static_cast<size_t>(index)].Dict;
}

std::vector<std::string> TDictionaryRegistry::Ids() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::string> ids;
  ids.reserve(entries_.size());
  for (const TEntry& entry : entries_) ids.push_back(entry.Id);
  return ids;
}

// ---- The process-wide registry --------------------------------------------------

namespace {

// Guards the pointer only: the registry guards its own lists, and no lock of
// ours is held while a dictionary is released (its release may unregister).
constinit std::mutex processLock;
// constinit initialises both at compile time, so they are ready before any dynamic initialisation
// that might register.
constinit std::shared_ptr<TDictionaryRegistry> processRegistry;

// The copy keeps the registry alive for the caller after processLock is released.
std::shared_ptr<TDictionaryRegistry> ProcessRegistry() {
  std::lock_guard<std::mutex> guard(processLock);
  return processRegistry;
}

}  // namespace

void CreateDictionaryRegistry() {
  std::lock_guard<std::mutex> guard(processLock);
  // A second call keeps the existing registry and its entries.
  if (!processRegistry) processRegistry = std::make_shared<TDictionaryRegistry>();
}

void FreeDictionaryRegistry() {
  // registry is declared before the guard, so the old registry is destroyed after processLock
  // unlocks. Dictionaries released by that destructor see no process registry, so any Unregister
  // they call does nothing.
  std::shared_ptr<TDictionaryRegistry> registry;
  std::lock_guard<std::mutex> guard(processLock);
  registry.swap(processRegistry);
}

void RegisterDictionary(std::string_view id, std::shared_ptr<IFastDictionary> dict) {
  const std::shared_ptr<TDictionaryRegistry> registry = ProcessRegistry();
  if (!registry) throw Exception("The dictionary registry is not open");
  registry->Register(id, std::move(dict));
}

void UnregisterDictionary(std::string_view id) {
  if (const std::shared_ptr<TDictionaryRegistry> registry = ProcessRegistry()) registry->Unregister(id);
}

void UnregisterDictionary(std::string_view id, const IFastDictionary* dict) {
  if (const std::shared_ptr<TDictionaryRegistry> registry = ProcessRegistry()) registry->Unregister(id, dict);
}

void ShareDictionaryOwner(std::string_view id, const std::shared_ptr<IFastDictionary>& owner) {
  if (const std::shared_ptr<TDictionaryRegistry> registry = ProcessRegistry()) registry->ShareOwner(id, owner);
}

std::shared_ptr<IFastDictionary> SharedDictionaryOwner(std::string_view id) {
  const std::shared_ptr<TDictionaryRegistry> registry = ProcessRegistry();
  return registry ? registry->SharedOwner(id) : nullptr;
}

// false both when there is no registry and when id is not registered.
bool FindDictionary(std::string_view id, std::shared_ptr<IFastDictionary>& dict) {
  dict.reset();
  if (const std::shared_ptr<TDictionaryRegistry> registry = ProcessRegistry()) dict = registry->Find(id);
  return dict != nullptr;
}

}  // namespace tarq
