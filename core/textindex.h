// TTextIndex: finds, by their text, items that an owner keeps in a list of
// its own: an open-addressing table of positions, each slot the text's hash
// and the position, so that a lookup touches one slot and one text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tarq {

class TTextIndex {
 public:
  // The position added for a text equal to text, or -1. textAt(position)
  // gives the owner's text at a position.
  template <class TextAt>
  int Find(std::string_view text, TextAt textAt) const {
    if (slots_.empty()) return -1;
    const uint32_t hash = HashOf(text);
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const uint64_t slot = slots_[i];
      if (slot == 0) return -1;
      const auto position = static_cast<uint32_t>(slot) - 1;
      if (static_cast<uint32_t>(slot >> 32) == hash && textAt(position) == text)
        return static_cast<int>(position);
    }
  }

  // Records position for text; the owner adds each text once.
  void Add(std::string_view text, size_t position);
  size_t Count() const { return count_; }
  void Clear();

 private:
  static uint32_t HashOf(std::string_view text);
  void Place(uint64_t slot);

  std::vector<uint64_t> slots_;  // hash << 32 | position + 1; 0 is free
  size_t count_ = 0;
};

}  // namespace tarq
