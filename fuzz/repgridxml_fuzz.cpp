// Report forms and report grid fragments: loaded whole into a report grid
// (and, when bit 1 of the selector asks, switched to work mode) or as a
// fragment with some of its parts and the report's attributes, then saved
// whole again, sections and all.
#include "fuzz/gridinput.h"
#include "platform/exceptions.h"
#include "repgrid/repgrid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  fuzz::UseRecordingCanvas();
  const uint8_t selector = fuzz::TakeSelector(data, size);
  TXBRLRepGrid grid;
  try {
    fuzz::LoadGridInput(grid, selector, data, size, gpReport);
    if ((selector & 3) == 2) grid.SetWorkMode(wmWork);
  } catch (const Exception&) {
  }
  TMemoryStream saved;
  grid.SaveFragment(saved, TRect{1, 1, grid.GetMaxCol(), grid.GetMaxRow()}, false);
  return 0;
}
