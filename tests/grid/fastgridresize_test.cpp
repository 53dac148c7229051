// Column and row borders dragged in the headers of a grid in a window of
// fixed size: hovering, the widths and heights a release gives (alone, spread
// over a selection, or the boundaries of a block of whole rows), the guide,
// and the keys of the grid's key table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/dimension.h"
#include "grid/fastgrid.h"
#include "grid/range.h"
#include "grid/screencanvas.h"
#include "tests/grid/fakeviewport.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

// Each test runs on a fresh grid in an 800 by 600 fake window, with the recording canvas as its
// screen canvas and the undo log on, so that the drags leave undo records that Undo and CanUndo
// can check.
class FastGridResizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    grid.SetViewport(&viewport);
    grid.SetUndoLogEnabled(true);
  }
  void TearDown() override { SetScreenCanvasMaker(nullptr); }

  // Header 20 x 20, columns 64, rows 24: the right border of column col.
  static int ColEnd(int col) { return 20 + 64 * col; }
  // Hover, press, move and release along the column header at y 10.
  void DragCol(int from, int to) {
    // The hover comes first and sets the resize mode, which must be 1 (a column border) before the
    // press. A failing ASSERT here leaves only DragCol, so the calling test goes on.
    grid.MouseMove(0, from, 10);
    ASSERT_EQ(grid.GetResizeMode(), 1);
    grid.MouseDown(mbLeft, ssLeft, from, 10);
    grid.MouseMove(ssLeft, to, 10);
    grid.MouseUp(mbLeft, 0, to, 10);
  }
  // Keys go straight to the grid's KeyDown, not through an editor.
  void Key(uint16_t key, TShiftState shift = 0) { grid.KeyDown(key, shift); }

  TFakeViewport viewport{800, 600};
  TFastGrid grid;
};

TEST_F(FastGridResizeTest, HoveringOnABorderOfAHeaderStripSetsTheResizeMode) {
  // Column 2's right border is at 20 + 2 * 64 = 148. One pixel past it still counts as the border,
  // but 20 pixels past it does not.
  grid.MouseMove(0, ColEnd(2) + 1, 10);
  EXPECT_EQ(grid.GetResizeMode(), 1);
  EXPECT_EQ(grid.GetCursorShape(0, 0), crHSplit);
  grid.MouseMove(0, ColEnd(2) + 20, 10);
  EXPECT_EQ(grid.GetResizeMode(), 0);
  EXPECT_EQ(grid.GetCursorShape(0, 0), crDefault);
  // Row 3 ends at y 20 + 3 * 24 = 92, so y 91 lies on a row border and gives mode 2.
  grid.MouseMove(0, 10, 20 + 24 * 3 - 1);
  EXPECT_EQ(grid.GetResizeMode(), 2);
  EXPECT_EQ(grid.GetCursorShape(0, 0), crVSplit);
  // Over the cells there is no border to take.
  grid.MouseMove(0, ColEnd(2), 100);
  EXPECT_EQ(grid.GetResizeMode(), 0);
}

TEST_F(FastGridResizeTest, PointsAndCellsConvertThroughTheViewAndTheZoom) {
  // Cell (2, 2) spans x 84..148 and y 44..68. Flags 1 | 8 stretch a rectangle to the window's left
  // and bottom edges, and 2 | 4 stretch it to its top and right edges.
  EXPECT_EQ(grid.PointToCell(TPoint{10, 10}), (TPoint{0, 0}));
  EXPECT_EQ(grid.PointToCell(TPoint{ColEnd(2) + 1, 20 + 24 + 1}), (TPoint{3, 2}));
  EXPECT_EQ(grid.ClientRectToCells(TPixelRect{21, 21, ColEnd(3) - 1, 20 + 24 * 4 - 1}), (TRect{1, 1, 3, 4}));
  EXPECT_EQ(grid.CellClientRect(TPoint{2, 2}, 0), (TPixelRect{84, 44, 148, 68}));
  EXPECT_EQ(grid.CellRectToClient(TRect{2, 2, 3, 3}, 1 | 8), (TPixelRect{0, 44, 212, 600}));
  EXPECT_EQ(grid.CellClientRect(TPoint{2, 2}, 2 | 4), (TPixelRect{84, 0, 800, 68}));
  grid.SetZoomFactor(200);
  // At zoom 200 the window point (298, 90) halves to (149, 45), which lies in column 3, row 2.
  EXPECT_EQ(grid.MouseToCell(2 * (ColEnd(2) + 1), 2 * 45), (TPoint{3, 2}));
}

TEST_F(FastGridResizeTest, AReleasedColumnBorderSetsTheWidthUnlessItStaysWithinTwoPixels) {
  // 148 + 16 makes column 2 64 + 16 = 80 wide.
  DragCol(ColEnd(2), ColEnd(2) + 16);
  EXPECT_EQ(grid.GetColWidth(2), 80);
  // Column 3 now starts at 164 and ends at 228. A release at 166 would leave it 2 pixels wide, so
  // its width stays 64.
  DragCol(ColEnd(3) + 16, ColEnd(2) + 18);  // 2 pixels right of column 3's start
  EXPECT_EQ(grid.GetColWidth(3), 64);
  // Dragged above the row's top, a row keeps its height.
  grid.MouseMove(0, 10, 20 + 24 * 2);
  // The press is on row 2's bottom border at 68, and the release at y 20 is above the row's top at
  // 44.
  grid.MouseDown(mbLeft, ssLeft, 10, 20 + 24 * 2);
  grid.MouseUp(mbLeft, 0, 10, 20);
  EXPECT_EQ(grid.GetRowHeight(2), 24);
}

TEST_F(FastGridResizeTest, TheLastOfThreeSelectedColumnsSpreadsItsDragOverAll) {
  // Column 4 is the last of the three whole columns 2 to 4 selected.
  grid.SetSelection(TRect{2, 1, 4, grid.GetMaxRow()}, false);
  // The 31-pixel drag is shared in whole pixels, 31 / 3 = 10 each, so each column grows from 64 to
  // 74 and column 5 keeps 64.
  DragCol(ColEnd(4), ColEnd(4) + 31);
  EXPECT_EQ(grid.GetColWidth(2), 74);
  EXPECT_EQ(grid.GetColWidth(3), 74);
  EXPECT_EQ(grid.GetColWidth(4), 74);
  EXPECT_EQ(grid.GetColWidth(5), 64);
  // One undo takes the three back.
  grid.Undo();
  EXPECT_EQ(grid.GetColWidth(3), 64);
  EXPECT_FALSE(grid.CanUndo());
}

// The guide is drawn during the drag, before the release.
TEST_F(FastGridResizeTest, TheGuideShowsTheSizeTheReleaseWillGive) {
  grid.MouseMove(0, ColEnd(2), 10);
  grid.MouseDown(mbLeft, ssLeft, ColEnd(2), 10);
  // The border moves from 148 to ColEnd(1) + 80 = 164, so column 2 would become 80 wide. The guide
  // draws one fill and one text that holds that number.
  grid.MouseMove(ssLeft, ColEnd(1) + 80, 10);
  TRecordingCanvas canvas;
  grid.DrawResizeGuide(canvas);
  const std::vector<std::string> texts = canvas.Calls("text ");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("'Ширина: 80'"), std::string::npos);
  EXPECT_EQ(canvas.Calls("fill ").size(), 1u);
  grid.MouseUp(mbLeft, 0, ColEnd(1) + 80, 10);
  EXPECT_EQ(grid.GetColWidth(2), 80);
  TRecordingCanvas after;
  grid.DrawResizeGuide(after);
  EXPECT_TRUE(after.calls.empty());
}

TEST_F(FastGridResizeTest, WholeRowsTakeANewColumnBoundaryAloneAndOneUndoTakesItBack) {
  // Each call makes a range over rect and fills it with text. In row 1, a covers column 1 and b
  // covers columns 2 and 3. In row 2, c covers columns 1 and 2 and d covers column 3.
  auto put = [&](const TRect& rect, const char* text) {
    static_cast<TFastRange*>(grid.ObtainRange(rect))->SetText(text);
  };
  put(TRect{1, 1, 1, 1}, "a");
  put(TRect{2, 1, 3, 1}, "b");
  put(TRect{1, 2, 2, 2}, "c");
  put(TRect{3, 2, 3, 2}, "d");
  grid.SetSize(TPoint{4, 4});
  const std::vector<int> widths{grid.GetColWidth(1), grid.GetColWidth(2), grid.GetColWidth(3)};
  grid.SetSelection(TRect{1, 1, grid.GetMaxCol(), 1}, false);
  ASSERT_NE(grid.GetColBreakList(), nullptr);
  grid.ClearUndoLog();
  // Row 1's boundary after column 1 moves 20 pixels right; row 2 keeps its
  // own boundaries where they were.
  DragCol(ColEnd(1), ColEnd(1) + 20);
  EXPECT_EQ(grid.GetSelectionRect().Top, 1);
  EXPECT_EQ(grid.GetSelectionRect().Bottom, 1);
  TFastRange* b = nullptr;
  for (TFastRangeBase* range : grid.GetRow(1).Ranges)
    if (static_cast<TFastRange*>(range)->GetText() == "b") b = static_cast<TFastRange*>(range);
  ASSERT_NE(b, nullptr);
  // Columns may be split by the drag, so the test sums widths instead of reading column numbers.
  // b's left edge must sit at 64 + 20 = 84.
  int left = 0;
  for (int col = 1; col < b->Rect.Left; ++col) left += grid.GetColWidth(col);
  EXPECT_EQ(left, 84);
  EXPECT_EQ(grid.RangeAt(TPoint{1, 1})->GetText(), "a");
  EXPECT_EQ(grid.RangeAt(TPoint{1, 2})->GetText(), "c");
  // c in row 2 must still end at the sum of the first two original widths.
  int cEnd = 0;
  for (int col = 1; col <= grid.RangeAt(TPoint{1, 2})->Rect.Right; ++col) cEnd += grid.GetColWidth(col);
  EXPECT_EQ(cEnd, widths[0] + widths[1]);
  grid.Undo();
  EXPECT_EQ(grid.GetColWidth(1), widths[0]);
  // After the undo, b covers columns 2 and 3 again.
  EXPECT_EQ(grid.RangeAt(TPoint{2, 1})->Rect, (TRect{2, 1, 3, 1}));
  EXPECT_FALSE(grid.CanUndo());
}

// The key table: each key from the cursor at (3, 5), reached by a key so
// that the selection's anchor is there too.
struct TKeyCase {
  const char* name;
  uint16_t key;
  TShiftState shift;
  // The cursor cell expected after the key.
  TPoint cursor;
  // The selection expected after the key. The anchor stays at (3, 5) for the shifted keys.
  TRect selection;
};

TEST_F(FastGridResizeTest, EveryKeyOfTheKeyTableMovesTheCursorOrTheSelection) {
  const int maxCol = grid.GetMaxCol();
  const int maxRow = grid.GetMaxRow();
  const std::vector<TKeyCase> cases = {
      {"Tab", VK_TAB, 0, {4, 5}, {4, 5, 4, 5}},
      {"Shift+Tab", VK_TAB, ssShift, {2, 5}, {2, 5, 2, 5}},
      {"Enter", VK_RETURN, 0, {3, 6}, {3, 6, 3, 6}},
      {"Shift+Enter", VK_RETURN, ssShift, {3, 5}, {3, 5, 3, 5}},
      {"Left", VK_LEFT, 0, {2, 5}, {2, 5, 2, 5}},
      {"Up", VK_UP, 0, {3, 4}, {3, 4, 3, 4}},
      {"Right", VK_RIGHT, 0, {4, 5}, {4, 5, 4, 5}},
      {"Down", VK_DOWN, 0, {3, 6}, {3, 6, 3, 6}},
      {"Shift+Left", VK_LEFT, ssShift, {3, 5}, {2, 5, 3, 5}},
      {"Shift+Up", VK_UP, ssShift, {3, 5}, {3, 4, 3, 5}},
      {"Shift+Down", VK_DOWN, ssShift, {3, 5}, {3, 5, 3, 6}},
      {"Home", VK_HOME, 0, {1, 5}, {1, 5, 1, 5}},
      {"Ctrl+Home", VK_HOME, ssCtrl, {3, 1}, {3, 1, 3, 1}},
      {"End", VK_END, 0, {maxCol, 5}, {maxCol, 5, maxCol, 5}},
      {"Ctrl+End", VK_END, ssCtrl, {3, maxRow}, {3, maxRow, 3, maxRow}},
      {"Shift+Home", VK_HOME, ssShift, {3, 5}, {1, 5, 3, 5}},
      {"Shift+Ctrl+Home", VK_HOME, ssShift | ssCtrl, {3, 5}, {3, 1, 3, 5}},
      {"Shift+End", VK_END, ssShift, {3, 5}, {3, 5, maxCol, 5}},
      {"Shift+Ctrl+End", VK_END, ssShift | ssCtrl, {3, 5}, {3, 5, 3, maxRow}},
      {"Shift+Page Down", VK_NEXT, ssShift, {3, 5}, {3, 5, 3, 15}},
      {"Shift+Page Up", VK_PRIOR, ssShift, {3, 5}, {3, 1, 3, 5}},
      {"Escape", VK_ESCAPE, 0, {3, 5}, {3, 5, 3, 5}},
  };
  for (const TKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts unscrolled, so that the Page and Home keys see the same view every time.
    grid.ScrollToCol(1);
    grid.SetTopRow(1);
    // Here the row comes first: (4, 3) is column 3, row 4, and Down then brings the cursor to (3,
    // 5) by a key.
    grid.GoToCell(4, 3);
    Key(VK_DOWN);
    ASSERT_EQ(grid.GetCursorCell(), (TPoint{3, 5}));
    Key(c.key, c.shift);
    EXPECT_EQ(grid.GetCursorCell(), c.cursor);
    EXPECT_EQ(grid.GetSelectionRect(), c.selection);
  }
}

}  // namespace
}  // namespace tarq
