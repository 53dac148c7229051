// The process-wide maker of measuring canvases.
#include "grid/screencanvas.h"

#include <mutex>
#include <utility>

#include "platform/canvas.h"
#include "platform/exceptions.h"

namespace tarq {

namespace {

std::mutex g_makerLock;
TScreenCanvasMaker g_maker;

}  // namespace

void SetScreenCanvasMaker(TScreenCanvasMaker maker) {
  std::lock_guard lock(g_makerLock);
  g_maker = std::move(maker);
}

std::unique_ptr<TCanvas> CreateScreenCanvas() {
  TScreenCanvasMaker maker;
  {
    // Copied under the lock: rows measure on other threads.
    std::lock_guard lock(g_makerLock);
    maker = g_maker;
  }
  if (!maker) throw Exception("No canvas is installed to measure text on the screen");
  return maker();
}

}  // namespace tarq
