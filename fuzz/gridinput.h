// What the targets of grid documents share: text measured on a recording
// canvas (no fonts needed), and an input loaded into a grid as its selector
// byte says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/fuzzinput.h"
#include "grid/fastgrid.h"
#include "grid/loadparts.h"
#include "grid/screencanvas.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq::fuzz {

inline void UseRecordingCanvas() {
  static const bool done = [] {
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    return true;
  }();
  (void)done;
}

// Bit 0 of the selector clear: the input replaces the whole grid. Set: it is
// a fragment placed where it was saved (bit 7) or at a cell, read with the
// parts of bits 1 to 6 (all six: every part) and extraParts. Raises what
// the reader raises.
inline void LoadGridInput(TFastGrid& grid, uint8_t selector, const uint8_t* data, size_t size,
                          int extraParts) {
  if ((selector & 1) == 0) {
    grid.LoadFromXMLString(Text(data, size));
    return;
  }
  TMemoryStream stream;
  Fill(stream, data, size);
  TRect rect;
  const int bits = (selector >> 1) & 0x3f;
  const int parts = bits == 0x3f ? gpAll : (bits | extraParts);
  const TPoint cell = (selector & 0x80) != 0 ? TPoint{-1, -1} : TPoint{3, 2};
  grid.LoadFragment(stream, cell, rect, parts);
}

}  // namespace tarq::fuzz
