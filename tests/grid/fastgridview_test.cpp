// The grid control in a window of fixed size: client size and zoom, repaint
// requests, scrolling and the scroll bars, the editor rectangle, and what
// it paints of itself (the header cells).
#include <gtest/gtest.h>

#include <algorithm>

#include "grid/dimension.h"
#include "grid/fastgrid.h"
#include "grid/range.h"
#include "grid/screencanvas.h"
#include "tests/grid/fakeviewport.h"
#include "tests/grid/probegrid.h"

namespace tarq {
namespace {

class FastGridViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    grid.SetViewport(&viewport);
    viewport.TakeRepaints();
  }
  void TearDown() override { SetScreenCanvasMaker(nullptr); }

  // Pixels the view gives the band of a column or row; 0 when it has none.
  static int Shown(const std::vector<TFastBand>& bands, int index) {
    for (const TFastBand& band : bands)
      if (band.Index == index) return std::min(band.Visible, band.Full);
    return 0;
  }

  bool Repainted(const std::string& rect) {
    const std::vector<std::string> repaints = viewport.TakeRepaints();
    return std::find(repaints.begin(), repaints.end(), rect) != repaints.end();
  }

  TFakeViewport viewport{800, 600};
  TProbeGrid grid;
};

TEST_F(FastGridViewTest, TheViewTakesTheUnzoomedClientSize) {
  EXPECT_EQ(grid.GetView().ClientWidth, 800);
  EXPECT_EQ(grid.GetView().ClientHeight, 600);
  // (800 - 20) / 64: twelve whole columns and a partial one.
  EXPECT_EQ(grid.GetView().LastScrollCol(), 12);

  grid.SetZoomFactor(200);
  EXPECT_EQ(grid.GetView().ClientWidth, 400);
  EXPECT_EQ(grid.GetView().ClientHeight, 300);
  EXPECT_EQ(grid.GetUnzoomedClientRect(), (TPixelRect{0, 0, 400, 300}));
  EXPECT_EQ(viewport.TakeRepaints(), (std::vector<std::string>{"all"}));
  // A cell of 64 x 24 covers 128 x 48 window pixels.
  grid.InvalidateCells(TRect{1, 1, 1, 1}, true);
  EXPECT_EQ(viewport.TakeRepaints(), (std::vector<std::string>{"40,40,168,88 erase"}));

  grid.SetZoomFactor(50);
  EXPECT_EQ(grid.GetView().LastScrollCol(), 24);  // (1600 - 20) / 64
  grid.SetZoomFactor(0);
  grid.SetZoomFactor(-10);
  EXPECT_EQ(grid.GetZoomFactor(), 50);

  viewport.width = 1000;
  grid.SetBounds(5, 6, 1000, 600);
  EXPECT_EQ(grid.GetView().ClientWidth, 2000);
  EXPECT_EQ(grid.GetLeft(), 5);
}

TEST_F(FastGridViewTest, RepaintsAreClippedToTheClientAndDroppedWhenNotShown) {
  grid.InvalidateArea(TPixelRect{700, 500, 900, 700}, false);
  grid.InvalidateArea(TPixelRect{900, 0, 950, 50}, false);  // outside
  EXPECT_EQ(viewport.TakeRepaints(), (std::vector<std::string>{"700,500,800,600"}));

  viewport.showing = false;
  grid.Invalidate();
  grid.InvalidateArea(TPixelRect{0, 0, 10, 10}, false);
  grid.SetColWidth(1, 80);
  EXPECT_TRUE(viewport.TakeRepaints().empty());
  viewport.showing = true;

  TFastGrid headless;
  headless.SetBounds(0, 0, 300, 200);
  EXPECT_EQ(headless.GetClientRect(), (TPixelRect{0, 0, 300, 200}));
  // Without a window the view keeps its own size.
  EXPECT_EQ(headless.GetView().ClientWidth, 0);
  headless.SetZoomFactor(200);
  EXPECT_EQ(headless.GetView().ClientWidth, 150);
}

TEST_F(FastGridViewTest, SizeChangesRepaintFromWhereTheViewChanged) {
  // The last whole column goes from 12 to 4 (5 is the partial band), which
  // starts at 20 + 3 * 64.
  grid.SetMaxCol(5);
  EXPECT_EQ(grid.GetView().LastScrollCol(), 4);
  EXPECT_TRUE(Repainted("212,0,800,600"));
  // Row 3 starts at 20 + 2 * 24.
  grid.SetRowHeight(3, 40);
  EXPECT_TRUE(Repainted("0,68,800,600"));
  grid.SetRowHeight(200, 40);  // below the window
  EXPECT_TRUE(viewport.TakeRepaints().empty());
  grid.GetCol(2).Invalidate();
  EXPECT_TRUE(Repainted("84,0,148,600"));
  grid.GetRow(2).Invalidate();
  EXPECT_TRUE(Repainted("0,44,800,68"));
}

TEST_F(FastGridViewTest, EveryVisibleCellIsVisitedAfterTheViewChanged) {
  grid.visits = 0;
  grid.UpdateView();
  const TFastView& view = grid.GetView();
  EXPECT_EQ(grid.visits, static_cast<int>(view.ColBands().size() * view.RowBands().size()));
  grid.visits = 0;
  grid.SetPrinting(true);
  grid.UpdateView();
  grid.ViewChanged(grid.GetView());
  EXPECT_EQ(grid.visits, 0);
}

TEST_F(FastGridViewTest, ScrollBarsFollowTheViewAndScrollIt) {
  int scrolls = 0;
  grid.OnScroll = [&](TFastGrid&) { ++scrolls; };
  grid.SetScrollBars(ssBoth);
  EXPECT_EQ(viewport.scrollBars, ssBoth);
  // The ranges end where the last column and row are shown at the end.
  const std::pair<int, int> rows = viewport.ranges[sbVertical];
  const std::pair<int, int> cols = viewport.ranges[sbHorizontal];
  EXPECT_EQ(rows.first, 1);
  EXPECT_EQ(cols.first, 1);
  grid.SetTopRow(rows.second);
  EXPECT_EQ(grid.GetView().FirstScrollRow(), rows.second);
  EXPECT_EQ(Shown(grid.GetView().RowBands(), 256), 24);
  grid.SetTopRow(rows.second - 1);
  EXPECT_LT(Shown(grid.GetView().RowBands(), 256), 24);
  grid.ScrollToCol(cols.second);
  EXPECT_EQ(Shown(grid.GetView().ColBands(), 32), 64);
  grid.ScrollToCol(cols.second - 1);
  EXPECT_LT(Shown(grid.GetView().ColBands(), 32), 64);
  grid.ScrollToCol(cols.second);
  // Scrolling leaves the view where it was.
  EXPECT_EQ(grid.GetView().FirstScrollRow(), rows.second - 1);

  grid.SetTopRow(1);
  grid.ScrollToCol(1);
  scrolls = 0;
  const TFastView& view = grid.GetView();
  const struct {
    TScrollBarKind bar;
    TScrollCode code;
    int position;
    int first;
  } steps[] = {
      {sbVertical, SB_LINEDOWN, 0, 2},
      {sbVertical, SB_LINEUP, 0, 1},
      {sbVertical, SB_LINEUP, 0, 1},
      {sbVertical, SB_PAGEDOWN, 0, view.LastScrollRow() + 1},
      {sbVertical, SB_THUMBTRACK, 99, view.LastScrollRow() + 1},
      {sbVertical, SB_BOTTOM, 0, rows.second},
      {sbVertical, SB_TOP, 0, 1},
      {sbHorizontal, SB_LINEDOWN, 0, 2},
      {sbHorizontal, SB_THUMBPOSITION, 7, 7},
      {sbHorizontal, SB_PAGEUP, 0, 1},
      {sbHorizontal, SB_BOTTOM, 0, cols.second},
  };
  int n = 0;
  for (const auto& step : steps) {
    grid.ScrollMessage(step.bar, step.code, step.position);
    const int first = step.bar == sbVertical ? view.FirstScrollRow() : view.FirstScrollCol();
    EXPECT_EQ(first, step.first) << "step " << n;
    EXPECT_EQ(viewport.positions[step.bar], first) << "step " << n;
    ++n;
  }
  EXPECT_EQ(scrolls, 10);  // every step but the thumb track

  // The vertical thumb's position is read from the bar, as it is dragged.
  viewport.tracks[sbVertical] = 50;
  grid.ScrollMessage(sbVertical, SB_THUMBPOSITION, 0);
  EXPECT_EQ(view.FirstScrollRow(), 50);
  EXPECT_EQ(grid.GetScrollPosition(), (TPoint{cols.second, 50}));
}

TEST_F(FastGridViewTest, ScrollingSkipsHiddenRowsTowardsTheTarget) {
  grid.GetRow(5).VisibleText = "0";
  grid.GetRow(6).VisibleText = "0";
  grid.SetTopRow(5);
  EXPECT_EQ(grid.GetView().FirstScrollRow(), 7);
  grid.SetTopRow(6);  // backwards
  EXPECT_EQ(grid.GetView().FirstScrollRow(), 4);
}

TEST_F(FastGridViewTest, TheWheelScrollsARowANotch) {
  grid.SetTopRow(10);
  EXPECT_TRUE(grid.MouseWheel(0, -WHEEL_DELTA, 0, 0));
  EXPECT_EQ(grid.GetView().FirstScrollRow(), 11);
  EXPECT_TRUE(grid.MouseWheel(0, 2 * WHEEL_DELTA, 0, 0));
  EXPECT_EQ(grid.GetView().FirstScrollRow(), 9);
  // Parts of a notch add up.
  EXPECT_TRUE(grid.MouseWheel(0, WHEEL_DELTA / 2, 0, 0));
  EXPECT_EQ(grid.GetView().FirstScrollRow(), 9);
  EXPECT_TRUE(grid.MouseWheel(0, WHEEL_DELTA / 2, 0, 0));
  EXPECT_EQ(grid.GetView().FirstScrollRow(), 8);
  EXPECT_FALSE(grid.MouseWheel(0, 0, 0, 0));
}

TEST_F(FastGridViewTest, InputReachesTheWindowEvents) {
  std::vector<std::string> events;
  grid.OnKeyDown = [&](TFastGrid&, uint16_t& key, TShiftState shift) {
    events.push_back("key " + std::to_string(key) + " " + std::to_string(shift));
    key = 0;
  };
  grid.OnKeyPress = [&](TFastGrid&, char32_t& ch) { events.push_back("char " + std::to_string(static_cast<unsigned>(ch))); };
  grid.OnMouseDown = [&](TFastGrid&, TMouseButton button, TShiftState shift, int x, int y) {
    events.push_back("down " + std::to_string(button) + " " + std::to_string(shift) + " " +
                     std::to_string(x) + "," + std::to_string(y));
  };
  grid.OnDblClick = [&](TFastGrid&) { events.push_back("double"); };
  uint16_t key = VK_TAB;
  grid.KeyDown(key, ssShift);
  EXPECT_EQ(key, 0);
  grid.KeyPress(U'Ж');
  grid.MouseDown(mbLeft, ssLeft, 30, 40);
  grid.DblClick();
  EXPECT_EQ(events, (std::vector<std::string>{"key 9 1", "char 1046", "down 0 8 30,40", "double"}));
}

TEST_F(FastGridViewTest, TheEditorRectangleIsZoomedAndShrunk) {
  // Column 2 from 100 to 164, row 2 from 50 to 74.
  grid.SetColWidth(1, 80);
  grid.SetRowHeight(1, 30);
  grid.SetZoomFactor(150);
  EXPECT_EQ(grid.GetEditorRect(TRect{2, 2, 2, 2}), (TPixelRect{151, 76, 245, 110}));
  // Cut at the client width before the zoom.
  grid.SetZoomFactor(100);
  grid.SetColWidth(2, 2000);
  EXPECT_EQ(grid.GetEditorRect(TRect{2, 2, 2, 2}).Right, 799);
}

TEST_F(FastGridViewTest, PaintScalesByTheZoomAndClipsEachHeaderStrip) {
  TRecordingCanvas canvas;
  grid.SetZoomFactor(200);
  grid.Paint(canvas);
  ASSERT_FALSE(canvas.calls.empty());
  EXPECT_EQ(canvas.calls.front(), "transform 2 0 0 2 0 0");
  EXPECT_EQ(canvas.calls.back(), "transform 1 0 0 1 0 0");
  // The header column then the header row, in device pixels.
  const std::vector<std::string> clips = canvas.Calls("clip 0,0,");
  EXPECT_NE(std::find(clips.begin(), clips.end(), "clip 0,0,40,600"), clips.end());
  EXPECT_NE(std::find(clips.begin(), clips.end(), "clip 0,0,800,40"), clips.end());

  // Nothing while printing or hidden.
  TRecordingCanvas none;
  grid.SetPrinting(true);
  grid.Paint(none);
  grid.SetPrinting(false);
  viewport.showing = false;
  grid.Paint(none);
  EXPECT_TRUE(none.calls.empty());
}

TEST_F(FastGridViewTest, HeaderCellsShowSelectionLevelsAndPrintMarks) {
  // The calls that draw one header cell, those beginning with prefix.
  const auto draw = [&](int col, int row, uint16_t flags, std::string_view prefix) {
    TRecordingCanvas canvas;
    grid.DrawHeaderCell(canvas, col, row, flags, TPixelRect{0, 44, 20, 68});
    return canvas.Calls(prefix);
  };
  const auto drawn = [&](int col, int row, uint16_t flags, std::string_view prefix) {
    return !draw(col, row, flags, prefix).empty();
  };
  // Whole rows 3 to 5 selected: their headers are sky blue, others silver.
  grid.SetCursorState(TPoint{1, 3}, TRect{1, 3, 32, 5});
  EXPECT_TRUE(drawn(0, 4, bfLeadCol, "brush F0CAA6"));
  EXPECT_TRUE(drawn(0, 6, bfLeadCol, "brush C0C0C0"));
  // The corner and the trailing band are no row headers.
  EXPECT_FALSE(drawn(0, 0, bfLeadCol, ""));
  EXPECT_FALSE(drawn(0, kTrailIndex, bfLeadCol, ""));

  grid.GetRow(7).SetHeaderLevel(2);
  grid.GetRow(8).SetHeaderLevel(-1);
  EXPECT_EQ(draw(0, 7, bfLeadCol, "text"), (std::vector<std::string>{"text 1,45 '>>'"}));
  EXPECT_EQ(draw(0, 8, bfLeadCol, "text"), (std::vector<std::string>{"text 1,45 '<'"}));

  static_cast<TMarkedRow&>(grid.GetRow(9)).printHeaderKind = 1;
  grid.GetRow(9).PrintFlag = 0;
  EXPECT_TRUE(drawn(0, 9, bfLeadCol, "pen 0000FF 1 dot"));
  EXPECT_EQ(draw(0, 9, bfLeadCol, "rectangle"), (std::vector<std::string>{"rectangle 1,45,19,67"}));
  EXPECT_TRUE(drawn(0, 9, bfLeadCol, "pen 0000FF 1 dash"));
  EXPECT_TRUE(drawn(0, 9, bfLeadCol, "line 0,56 20,56"));

  // Column headers: gray edges, or green after a range boundary while whole
  // rows are selected.
  EXPECT_TRUE(drawn(5, 0, bfLeadRow, "brush C0C0C0"));
  EXPECT_EQ(draw(5, 0, bfLeadRow, "pen"), (std::vector<std::string>(2, "pen 808080 1 solid")));
  grid.ObtainRange(TRect{2, 4, 4, 4});
  grid.SelectionChanged(TRect{1, 3, 32, 5}, TPoint{1, 3});
  EXPECT_EQ(draw(5, 0, bfLeadRow, "pen"), (std::vector<std::string>{"pen 008000 1 solid"}));
  EXPECT_FALSE(drawn(4, 0, bfLeadRow, "pen"));
  // Whole columns selected: sky blue.
  grid.SetCursorState(TPoint{5, 1}, TRect{5, 1, 6, 256});
  EXPECT_TRUE(drawn(6, 0, bfLeadRow, "brush F0CAA6"));
}

}  // namespace
}  // namespace tarq
