// Measuring with Qt's font metrics.
#include "grid/qt/qtscreencanvas.h"

#include <memory>

#include "grid/screencanvas.h"
#include "platform/qt/qtcanvas.h"

namespace tarq {

void InstallQtScreenCanvas() {
  SetScreenCanvasMaker([]() -> std::unique_ptr<TCanvas> { return std::make_unique<TQtImageCanvas>(1, 1); });
}

}  // namespace tarq
