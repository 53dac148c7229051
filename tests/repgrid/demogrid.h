// Report grids for tests: a grid in a window of fixed size that measures
// and paints on the recording canvas, loaded from one of the demo forms.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "grid/screencanvas.h"
#include "repgrid/reparea.h"
#include "repgrid/repcol.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprow.h"
#include "repgrid/repstyle.h"
#include "tests/grid/fakeviewport.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {

inline std::string DemoForm(const char* name) {
  return std::string(TARQ_TEST_DATA) + "/../../demo/forms/" + name;
}

class RepGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    grid = std::make_unique<TXBRLRepGrid>();
    grid->SetUndoLogEnabled(true);
    grid->SetViewport(&viewport);
  }
  void TearDown() override {
    grid.reset();
    SetScreenCanvasMaker(nullptr);
  }

  void Load(const char* form) { grid->LoadFromXMLFile(DemoForm(form)); }

  TXBRLRepRange& Cell(int col, int row) {
    TXBRLRepRange* cell = grid->RangeAt(TPoint{col, row}, true);
    if (!cell) throw std::runtime_error("no cell at " + std::to_string(col) + "," + std::to_string(row));
    return *cell;
  }

  // A typed cell of the form being designed.
  TXBRLARange& Design(int col, int row, int itemType, const std::string& conceptName = "") {
    auto* cell = dynamic_cast<TXBRLARange*>(grid->RangeForRect(TRect{col, row, col, row}));
    if (!cell) throw std::runtime_error("no area");
    cell->GetRepStyle()->SetItemType(itemType);
    cell->SetConcept(conceptName);
    return *cell;
  }

  // Everything one paint of the grid draws.
  std::vector<std::string> PaintCalls() {
    TRecordingCanvas canvas;
    grid->Paint(canvas);
    return canvas.calls;
  }

  TFakeViewport viewport{1000, 800};
  std::unique_ptr<TXBRLRepGrid> grid;
};

}  // namespace tarq
