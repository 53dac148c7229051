// Grid XML of report forms, fragments of the clipboard and the undo log:
// loaded whole into a grid, or as a fragment at a cell with some of its parts,
// and saved again. Text is measured on a recording canvas, so no fonts are
// needed.
#include "fuzz/gridinput.h"
#include "platform/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  fuzz::UseRecordingCanvas();
  const uint8_t selector = fuzz::TakeSelector(data, size);
  TFastGrid grid;
  try {
    fuzz::LoadGridInput(grid, selector, data, size, 0);
  } catch (const Exception&) {
  }
  TMemoryStream saved;
  grid.SaveFragment(saved, TRect{1, 1, grid.GetMaxCol(), grid.GetMaxRow()}, true);
  return 0;
}
