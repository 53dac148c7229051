// The process-wide screen resolution.
#include "grid/screenppi.h"

#include <atomic>

#include "platform/sysutils.h"

namespace tarq {

namespace {
// Relaxed atomics: each value is read and written alone, with no other data ordered by them.
std::atomic<int> g_screenPpi{96};
std::atomic<int> g_scrollBarWidth{17};
}

int ScreenPixelsPerInch() { return g_screenPpi.load(std::memory_order_relaxed); }

void SetScreenPixelsPerInch(int ppi) {
  if (ppi > 0) g_screenPpi.store(ppi, std::memory_order_relaxed);
}

int ScrollBarWidth() { return g_scrollBarWidth.load(std::memory_order_relaxed); }

void SetScrollBarWidth(int pixels) {
  if (pixels > 0) g_scrollBarWidth.store(pixels, std::memory_order_relaxed);
}

// At filePpi 120 on a 96 screen, 20 becomes MulDiv(20, 96, 120) = 16.
int RescaleFromFile(int value, int filePpi) {
  return filePpi > 0 ? MulDiv(value, ScreenPixelsPerInch(), filePpi) : value;
}

}  // namespace tarq
