// Grid XML of report forms, fragments of the clipboard and the undo log:
// loaded whole into a grid, or as a fragment at a cell with some of its parts,
// and saved again. Text is measured on a recording canvas, so no fonts are
// needed.
#include <memory>
#include <string>

#include "fuzz/fuzzinput.h"
#include "grid/fastgrid.h"
#include "grid/loadparts.h"
#include "grid/screencanvas.h"
#include "platform/exceptions.h"
#include "tests/platform/recordingcanvas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  static const bool canvas = [] {
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    return true;
  }();
  (void)canvas;
  const uint8_t selector = fuzz::TakeSelector(data, size);
  TFastGrid grid;
  try {
    if ((selector & 1) == 0) {
      grid.LoadFromXMLString(fuzz::Text(data, size));
    } else {
      TMemoryStream stream;
      fuzz::Fill(stream, data, size);
      TRect rect;
      // Parts from the selector; a fragment placed where it was saved or at
      // a cell of the grid.
      const int bits = (selector >> 1) & 0x3f;
      const int parts = bits == 0x3f ? gpAll : bits;
      const TPoint cell = (selector & 0x80) != 0 ? TPoint{-1, -1} : TPoint{3, 2};
      grid.LoadFragment(stream, cell, rect, parts);
    }
  } catch (const Exception&) {
  }
  TMemoryStream saved;
  grid.SaveFragment(saved, TRect{1, 1, grid.GetMaxCol(), grid.GetMaxRow()}, true);
  return 0;
}
