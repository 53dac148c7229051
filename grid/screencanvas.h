// Where grids get a canvas with the screen's text metrics when they measure
// text outside painting (automatic row heights, print heights). The display
// layer installs a maker at start-up, before any grid measures; tests install
// one of their own. One process-wide setting, as the screen is one.
#pragma once

#include <functional>
#include <memory>

namespace tarq {

class TCanvas;

// Makes a new canvas for measuring. It must be safe to call from any thread
// and must not need a window.
using TScreenCanvasMaker = std::function<std::unique_ptr<TCanvas>()>;

// An empty maker removes the one installed.
void SetScreenCanvasMaker(TScreenCanvasMaker maker);
// A new canvas from the installed maker. Raises Exception when there is none.
std::unique_ptr<TCanvas> CreateScreenCanvas();

}  // namespace tarq
