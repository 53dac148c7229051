/*
 * Keeps one parsed library per name behind a mutex. A library is reparsed only when the text's
 * hash or length differs from what is stored under that name. LoadPlaceLibrary reads one library
 * row from the database and passes its text through this cache.
 */
#include "xbrlruntime/core/librarycache.h"

#include "xbrlruntime/core/sqlitedb.h"

namespace tarq {

namespace {

// FNV-1a: tells texts apart well enough to reuse a parse of the same text.
uint64_t HashOf(std::string_view text) {
  // The seed and multiplier are the standard 64-bit FNV offset basis and prime.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

std::shared_ptr<const TLibrary> TLibraryCache::Load(const std::string& name,
                                                    std::string_view text) {
  const uint64_t hash = HashOf(text);
  {
    std::lock_guard lock(mutex_);
    auto found = byName_.find(name);
    // A hit needs the same name, hash and length; the same text under another name is parsed
    // again.
    if (found != byName_.end() && found->second.Hash == hash && found->second.Size == text.size())
      return found->second.Library;
  }
  // Parsed outside the lock: a large library takes a moment.
  std::shared_ptr<const TLibrary> library = TLibrary::Parse(text);
  std::lock_guard lock(mutex_);
  // Two loads racing on one name may both parse; the last one stored stays, and each caller gets
  // its own parse.
  byName_[name] = TEntry{hash, text.size(), library};
  return library;
}

std::shared_ptr<const TLibrary> TLibraryCache::Find(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto found = byName_.find(name);
  return found == byName_.end() ? nullptr : found->second.Library;
}

void TLibraryCache::Clear() {
  std::lock_guard lock(mutex_);
  byName_.clear();
}

std::shared_ptr<const TLibrary> LoadPlaceLibrary(TSqlDatabase& db, TLibraryCache& cache,
                                                 const std::string& name) {
  TSqlStatement select(db, name.empty()
                               ? "SELECT name, text FROM library ORDER BY uploaded DESC LIMIT 1"
                               : "SELECT name, text FROM library WHERE name = ?");
  if (!name.empty()) select.Bind(1, name);
  if (!select.Step()) return nullptr;
  // The view points into the statement's current row, so it is valid only while select lives; Load
  // finishes with it before returning.
  const std::string_view text(static_cast<const char*>(select.Blob(1)),
                              static_cast<size_t>(select.Bytes(1)));
  // The row's own name keys the cache, so a latest upload fetched with an empty name is stored
  // under its real name.
  return cache.Load(select.Text(0), text);
}

}  // namespace tarq
