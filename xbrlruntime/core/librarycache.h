// Parsed taxonomy libraries kept by the serving process. A library is parsed
// once per text; the newest one seen under a name also serves places that
// hold none (the scratch place of an uploaded outside file is validated
// against the library of the place the user works in).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "xbrlruntime/core/library.h"

namespace tarq {

class TSqlDatabase;

class TLibraryCache {
 public:
  TLibraryCache() = default;
  TLibraryCache(const TLibraryCache&) = delete;
  TLibraryCache& operator=(const TLibraryCache&) = delete;

  // The parsed text, parsed now unless the same text was parsed before;
  // remembered as the library of that name.
  std::shared_ptr<const TLibrary> Load(const std::string& name, std::string_view text);
  // The library last loaded under the name; null when none.
  std::shared_ptr<const TLibrary> Find(const std::string& name) const;
  void Clear();

 private:
  struct TEntry {
    uint64_t Hash = 0;
    size_t Size = 0;
    std::shared_ptr<const TLibrary> Library;
  };

  mutable std::mutex mutex_;
  std::map<std::string, TEntry> byName_;
};

// The place's library of that name, or its latest upload when name is
// empty; null when the place holds none.
std::shared_ptr<const TLibrary> LoadPlaceLibrary(TSqlDatabase& db, TLibraryCache& cache,
                                                 const std::string& name);

}  // namespace tarq
