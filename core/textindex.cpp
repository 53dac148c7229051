#include "core/textindex.h"

#include <algorithm>
#include <functional>

namespace tarq {

uint32_t TTextIndex::HashOf(std::string_view text) {
  const size_t hash = std::hash<std::string_view>()(text);
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

void TTextIndex::Place(uint64_t slot) {
  const size_t mask = slots_.size() - 1;
  size_t i = (slot >> 32) & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = slot;
}

void TTextIndex::Add(std::string_view text, size_t position) {
  // At most 70% full, so that a text not there is known after a few
  // neighbouring slots (eight share a cache line) and the table of a large
  // document's contexts stays small beside them.
  if ((count_ + 1) * 10 > slots_.size() * 7) {
    std::vector<uint64_t> old(std::max<size_t>(slots_.size() * 2, 64));
    old.swap(slots_);
    for (uint64_t slot : old)
      if (slot != 0) Place(slot);
  }
  Place((uint64_t{HashOf(text)} << 32) | (static_cast<uint32_t>(position) + 1));
  ++count_;
}

void TTextIndex::Clear() {
  // The table of a large document goes with it.
  std::vector<uint64_t>().swap(slots_);
  count_ = 0;
}

}  // namespace tarq
