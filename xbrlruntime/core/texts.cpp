/*
 * Splits at every separator without merging them. For example "a,,b" gives "a", "", "b", and a
 * trailing separator adds a final empty item.
 */
#include "xbrlruntime/core/texts.h"

namespace tarq {

std::vector<std::string> SplitText(std::string_view text, char separator) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    items.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return items;
    start = end + 1;
  }
}

}  // namespace tarq
