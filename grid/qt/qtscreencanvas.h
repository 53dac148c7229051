// Measuring with Qt's font metrics: installs the maker of the canvases
// grids measure text on (grid/screencanvas.h). Needs a QGuiApplication.
#pragma once

namespace tarq {

// Each canvas made is a small image canvas of its own, so any thread may
// measure on it.
void InstallQtScreenCanvas();

}  // namespace tarq
