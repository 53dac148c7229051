// What the grid paints of itself at every zoom, on the recording canvas: the
// scaling transform, header strips clipped in window pixels and covering the
// window, cell content, the cursor frame and the page-break marks; and the
// column pages those marks follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "grid/dimension.h"
#include "grid/fastgrid.h"
#include "grid/range.h"
#include "grid/screencanvas.h"
#include "platform/sysutils.h"
#include "tests/grid/fakeviewport.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

class FastGridPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    grid.SetViewport(&viewport);
  }
  void TearDown() override {
    grid.SetViewport(nullptr);
    SetScreenCanvasMaker(nullptr);
  }

  static bool Has(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  // The rectangles of the fills between the calls that begin with from and
  // the next clip change.
  static std::vector<TPixelRect> FillsAfter(const std::vector<std::string>& calls, const std::string& from) {
    std::vector<TPixelRect> fills;
    auto at = std::find(calls.begin(), calls.end(), from);
    for (++at; at < calls.end() && !at->starts_with("clip"); ++at) {
      TPixelRect r;
      if (std::sscanf(at->c_str(), "fill %d,%d,%d,%d", &r.Left, &r.Top, &r.Right, &r.Bottom) == 4)
        fills.push_back(r);
    }
    return fills;
  }

  // The horizontal lines drawn, each with the style of its pen.
  static std::vector<std::string> BreakLines(const TRecordingCanvas& canvas) {
    std::vector<std::string> lines;
    std::string style;
    for (const std::string& call : canvas.calls) {
      if (call.starts_with("pen ")) style = call.substr(call.rfind(' ') + 1);
      int x1, y1, x2, y2;
      if (std::sscanf(call.c_str(), "line %d,%d %d,%d", &x1, &y1, &x2, &y2) == 4 && y1 == y2)
        lines.push_back(style + call.substr(4));
    }
    return lines;
  }

  TFakeViewport viewport{800, 600};
  TFastGrid grid;
};

TEST_F(FastGridPaintTest, EveryZoomScalesTheWholePictureIntoTheWindow) {
  grid.ObtainCellRange(2, 2)->SetText("Итого");
  grid.GetRow(3).PageBreak = pbManual;
  for (int zoom : {25, 50, 75, 100, 125, 150, 200, 300, 400}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    grid.SetZoomFactor(zoom);
    const int width = MulDiv(800, 100, zoom);
    const int height = MulDiv(600, 100, zoom);
    ASSERT_EQ(grid.GetView().ClientWidth, width);
    ASSERT_EQ(grid.GetView().ClientHeight, height);
    TRecordingCanvas canvas;
    grid.Paint(canvas);
    const double scale = zoom / 100.0;
    const std::string s = TRecordingCanvas::Number(scale);
    ASSERT_EQ(canvas.calls.front(), "transform " + s + " 0 0 " + s + " 0 0");
    EXPECT_EQ(canvas.calls.back(), "transform 1 0 0 1 0 0");

    // Each header strip is clipped in window pixels, and its cells run to
    // the window's far edge without a gap.
    TRecordingCanvas device;
    device.SetWorldTransform(TXForm::Scale(scale, scale));
    const std::string colStrip = "clip " + TRecordingCanvas::Text(device.WorldToDevice({0, 0, 20, height}));
    const std::string rowStrip = "clip " + TRecordingCanvas::Text(device.WorldToDevice({0, 0, width, 20}));
    ASSERT_TRUE(Has(canvas.calls, colStrip)) << colStrip;
    ASSERT_TRUE(Has(canvas.calls, rowStrip)) << rowStrip;
    int edge = 20;
    for (const TPixelRect& r : FillsAfter(canvas.calls, rowStrip)) {
      if (r.Left < 20) continue;  // the corner
      EXPECT_EQ(r.Left, edge);
      edge = r.Right;
    }
    // The grid's right edge, or beyond the window.
    EXPECT_GE(edge * scale, std::min(800.0, (20 + 32 * 64) * scale));
    edge = 20;
    for (const TPixelRect& r : FillsAfter(canvas.calls, colStrip)) {
      if (r.Top < 20) continue;
      EXPECT_EQ(r.Top, edge);
      edge = r.Bottom;
    }
    EXPECT_GE(edge * scale, 600);
    // Columns of 64 fill the width: (width - 20) / 64 whole ones and a part
    // (the last column always counts as a part).
    EXPECT_EQ(grid.GetView().LastScrollCol(), std::min((width - 20) / 64, 31));

    // The value, the cursor frame, and the manual break over row 3 (y 68)
    // from the first column to the right edge of the last one shown.
    EXPECT_FALSE(canvas.Calls("text ").empty());
    bool valueShown = false;
    for (const std::string& call : canvas.Calls("text ")) valueShown |= call.find("'Итого'") != std::string::npos;
    EXPECT_TRUE(valueShown);
    EXPECT_FALSE(canvas.Calls("pen 000000").empty());
    const std::vector<TFastBand>& cols = grid.GetView().ColBands();
    const auto last = std::find_if(cols.rbegin(), cols.rend(), [](const TFastBand& b) { return b.Index <= 32; });
    const int right = last->Offset + last->Full;
    EXPECT_TRUE(Has(canvas.calls, "line 20,68 " + std::to_string(right) + ",68"));
    // Column 10, the last of the first page, ends at x 660 when it is shown.
    const bool col10Shown = 20 + 9 * 64 < width;
    EXPECT_EQ(Has(canvas.calls, "line 660,20 660,44"), col10Shown);
  }
}

TEST_F(FastGridPaintTest, ClicksAreDividedByTheZoomOnTheWayIn) {
  grid.SetZoomFactor(200);
  std::vector<TPoint> seen;
  grid.OnMouseDown = [&](TFastGrid&, TMouseButton, TShiftState, int x, int y) { seen.push_back(TPoint{x, y}); };
  grid.SetCursorCell(TPoint{3, 3});
  // Window point (130, 50) is grid point (65, 25), in cell (1, 1).
  grid.MouseDown(mbLeft, ssLeft, 130, 50);
  grid.MouseUp(mbLeft, 0, 130, 50);
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{1, 1}));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), (TPoint{65, 25}));
  // (200, 100) is (100, 50), in cell (2, 2).
  grid.MouseDown(mbLeft, ssLeft, 200, 100);
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{2, 2}));
  EXPECT_EQ(grid.GetSelectionRect(), (TRect{2, 2, 2, 2}));
}

TEST_F(FastGridPaintTest, ColumnPagesFollowThePageWidthAndTheRepeatedColumns) {
  // A page of 680 holds ten columns of 64.
  EXPECT_EQ(grid.GetPageCols(1, 1), (TPoint{1, 10}));
  EXPECT_EQ(grid.GetPageCols(1, 2), (TPoint{11, 20}));
  EXPECT_EQ(grid.GetPageCols(1, 4), (TPoint{31, 32}));
  EXPECT_EQ(grid.GetPageCols(1, 5), (TPoint{0, 0}));
  // At half the scale the page holds twice the grid pixels.
  grid.SetPrintScale(50);
  EXPECT_EQ(grid.GetPageCols(1, 1), (TPoint{1, 21}));
  EXPECT_EQ(grid.GetPageCols(1, 3), (TPoint{0, 0}));
  grid.SetPrintScale(100);

  // Columns 1 and 2 of row 3 repeat on later pages and take their room.
  grid.ObtainCellRange(1, 3)->SetLevel(1);
  grid.ObtainCellRange(2, 3)->SetLevel(1);
  grid.ObtainCellRange(4, 3)->SetLevel(1);
  EXPECT_EQ(grid.GetRepeatedCols(3, 1), (TPoint{0, 0}));
  EXPECT_EQ(grid.GetRepeatedCols(3, 2), (TPoint{1, 2}));
  EXPECT_EQ(grid.GetRepeatedCols(4, 2), (TPoint{0, 0}));
  EXPECT_EQ(grid.GetPageCols(3, 2), (TPoint{11, 18}));

  // A grid whose columns fit one page has no second; nor has one without a
  // page width.
  grid.SetMaxCol(5);
  EXPECT_EQ(grid.GetPageCols(1, 2), (TPoint{0, 0}));
  grid.SetMaxCol(32);
  grid.SetPageWidth(0);
  EXPECT_EQ(grid.GetPageCols(3, 1), (TPoint{1, 32}));
  EXPECT_EQ(grid.GetPageCols(3, 2), (TPoint{0, 0}));
}

TEST_F(FastGridPaintTest, BreakMarksShowTheirKindAndOnlyOverVisibleRows) {
  grid.SetMaxCol(8);  // one column page: no column marks
  grid.GetRow(2).PageBreak = pbAutomatic;
  grid.GetRow(3).PageBreak = pbManual;
  grid.GetRow(4).PageBreak = pbManualAlt;
  grid.GetRow(5).PageBreak = pbKind4;
  TRecordingCanvas canvas;
  grid.DrawPageBreaks(canvas);
  // Rows 2 to 5 start at y 44, 68, 92 and 116; eight columns end at 532. The
  // repeated kind keeps the pen style drawn last: the dots of the column
  // mark of row 4.
  EXPECT_EQ(BreakLines(canvas), (std::vector<std::string>{"dot 20,44 532,44", "dash 20,68 532,68",
                                                           "dash 20,69 532,69", "dashdot 20,92 532,92",
                                                           "dot 20,116 532,116"}));
  // The one column page ends at column 8, marked over every row shown.
  const size_t rowsShown = static_cast<size_t>(grid.GetView().LastScrollRow());
  EXPECT_GE(canvas.Calls("line 532,").size(), rowsShown);
  EXPECT_TRUE(Has(canvas.calls, "line 532,20 532,44"));

  // Scrolled down, row 2 is gone from the marks.
  grid.SetTopRow(3);
  TRecordingCanvas scrolled;
  grid.DrawPageBreaks(scrolled);
  EXPECT_EQ(BreakLines(scrolled).front(), "dash 20,20 532,20");
  EXPECT_EQ(BreakLines(scrolled).size(), 4u);

  // Automatic breaks are computed and then shown: with rows of 24 on a page
  // of 1047 the first falls on row 44.
  grid.GetRow(3).PageBreak = pbNone;
  grid.GetRow(4).PageBreak = pbNone;
  grid.UpdatePageBreaks(0);
  EXPECT_EQ(grid.GetRow(44).PageBreak, pbAutomatic);
  grid.SetTopRow(40);
  TRecordingCanvas automatic;
  grid.Paint(automatic);
  // Row 44, fifth from the top.
  EXPECT_TRUE(Has(BreakLines(automatic), "dot 20,116 532,116"));
}

}  // namespace
}  // namespace tarq
