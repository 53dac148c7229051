/*
 * Holds the pointer to the installed program-wide clipboard and an in-memory store used while none
 * is installed.
 */
#include "platform/clipboard.h"

#include <atomic>

namespace tarq {
namespace {

// Atomic so that installing and looking up from different threads do not race; null selects the
// in-process store.
std::atomic<IClipboard*> installed{nullptr};

}  // namespace

// Linear scan; with duplicate MIME types the first pair wins.
bool TMemoryClipboard::HasFormat(const std::string& mime) {
  for (const auto& format : formats_)
    if (format.first == mime) return true;
  return false;
}

std::string TMemoryClipboard::GetFormat(const std::string& mime) {
  for (const auto& format : formats_)
    if (format.first == mime) return format.second;
  return {};
}

IClipboard& Clipboard() {
  static TMemoryClipboard inProcess;
  IClipboard* clipboard = installed.load();
  return clipboard ? *clipboard : inProcess;
}

IClipboard* SetClipboard(IClipboard* clipboard) { return installed.exchange(clipboard); }

}  // namespace tarq
