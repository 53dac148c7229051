#include "grid/cellspainter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grid/style.h"
#include "tests/grid/paintgrid.h"

namespace tarq {
namespace {

using TCalls = std::vector<std::string>;

// Calls of the kinds the painter makes itself, leaving out the fonts and
// texts of the ranges' own drawing.
TCalls PainterCalls(const TRecordingCanvas& canvas) {
  TCalls out;
  for (const std::string& call : canvas.calls)
    if (call.starts_with("clip") || call.starts_with("fill") || call.starts_with("pen") ||
        call.starts_with("polyline"))
      out.push_back(call);
  return out;
}

// Every polyline drawn in pen, segment by segment.
TCalls Segments(const TRecordingCanvas& canvas, const std::string& pen) {
  TCalls out;
  bool inPen = false;
  for (const std::string& call : canvas.calls) {
    if (call.starts_with("pen ")) inPen = call == pen;
    if (!inPen || !call.starts_with("polyline ")) continue;
    std::string rest = call.substr(9);
    size_t at = 0;
    while (at <= rest.size()) {
      size_t end = rest.find("; ", at);
      if (end == std::string::npos) end = rest.size();
      out.push_back(rest.substr(at, end - at));
      at = end + 2;
    }
  }
  return out;
}

bool Has(const TCalls& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Two columns of 50 and two rows of 20 in a view of 120 x 60: column 2 and
// row 2 are the partial bands, which here show whole.
TEST(CellsPainterTest, AnEmptyGridGetsBackgroundsThenGridLinesInOneCall) {
  TPaintGrid grid(2, {50, 50}, 120, 60);
  EXPECT_FALSE(grid.Paint());
  EXPECT_EQ(PainterCalls(grid.canvas),
            (TCalls{"clip 21,21,119,59",
                    "fill 21,21,69,39 FFFFFF",
                    "fill 71,21,119,39 FFFFFF",
                    "fill 21,41,69,59 FFFFFF",
                    "fill 71,41,119,59 FFFFFF",
                    "clip none",
                    "clip 19,19,121,61",
                    "pen C0C0C0 1 solid",
                    "polyline 20,20 70,20; 20,20 20,40; 70,20 120,20; 70,20 70,40; 120,20 120,40; "
                    "20,40 70,40; 20,40 20,60; 70,40 120,40; 70,40 70,60; 120,40 120,60; 20,60 70,60; "
                    "70,60 120,60",
                    "clip none"}));
}

TEST(CellsPainterTest, ZoomReachesOnlyTheClipRegions) {
  // Geometry stays unzoomed; the canvas's world transform scales it, and
  // the clip regions, being device pixels, are scaled by the painter.
  TPaintGrid grid(2, {50, 50}, 120, 60);
  grid.canvas.SetWorldTransform(TXForm::Scale(2, 2));
  grid.Paint();
  const TCalls calls = PainterCalls(grid.canvas);
  EXPECT_EQ(calls.front(), "clip 42,42,238,118");
  EXPECT_EQ(calls[1], "fill 21,21,69,39 FFFFFF");
  EXPECT_TRUE(Has(calls, "clip 38,38,242,122"));
}

TEST(CellsPainterTest, SharedEdgesOfRangesTakeTheStrongerBorder) {
  TPaintGrid grid(2, {50, 50}, 120, 60);
  TFastStyle& left = *grid.AddRange({1, 1, 1, 1}, "a").GetOwnStyle();
  left.SetBorder(sdRight, 1);
  left.BorderColors[sdRight] = 0x0000FF;
  left.SetBorder(sdBottom, 1);
  left.BorderColors[sdBottom] = 0x0000FF;
  TFastStyle& right = *grid.AddRange({2, 1, 2, 1}, "b").GetOwnStyle();
  right.SetBorder(sdLeft, 2);
  grid.Paint();
  // The thin red right edge of cell 1 loses to the medium left edge of
  // cell 2; the red bottom edge wins over the grid line of the cell below.
  EXPECT_EQ(Segments(grid.canvas, "pen 000000 2 solid"), TCalls{"70,20 70,40"});
  EXPECT_EQ(Segments(grid.canvas, "pen 0000FF 1 solid"), TCalls{"20,40 70,40"});
  const TCalls silver = Segments(grid.canvas, "pen C0C0C0 1 solid");
  EXPECT_FALSE(Has(silver, "70,20 70,40"));
  EXPECT_FALSE(Has(silver, "20,40 70,40"));
  EXPECT_EQ(silver.size(), 10u);
}

TEST(CellsPainterTest, AMergedRangeIsPaintedOnceWithoutInnerLines) {
  TPaintGrid grid(3, {50, 50, 50}, 170, 80);
  grid.AddRange({1, 1, 2, 2}, "merged");
  grid.Paint();
  EXPECT_EQ(grid.canvas.Calls("text").size(), 1u);
  EXPECT_EQ(grid.canvas.Calls("text")[0].substr(0, 5), "text ");
  const TCalls lines = Segments(grid.canvas, "pen C0C0C0 1 solid");
  // The perimeter goes in unit edges; the inner cross does not exist.
  for (const char* edge : {"20,20 70,20", "70,20 120,20", "20,20 20,40", "20,40 20,60", "120,20 120,40",
                           "120,40 120,60", "20,60 70,60", "70,60 120,60"})
    EXPECT_TRUE(Has(lines, edge)) << edge;
  for (const char* inner : {"70,20 70,40", "70,40 70,60", "20,40 70,40", "70,40 120,40"})
    EXPECT_FALSE(Has(lines, inner)) << inner;
  // The range's own background covers the merged rectangle.
  EXPECT_TRUE(Has(grid.canvas.calls, "fill 21,21,119,59 FFFFFF"));
}

// Counts the column widths and row heights the view asks for.
class TCountingPaintGrid : public TPaintGrid {
 public:
  using TPaintGrid::TPaintGrid;
  int GetColWidth(int col) const override {
    ++widths;
    return TPaintGrid::GetColWidth(col);
  }
  int GetRowHeight(int row) const override {
    ++heights;
    return TPaintGrid::GetRowHeight(row);
  }
  mutable int64_t widths = 0;
  mutable int64_t heights = 0;
};

TEST(CellsPainterTest, TheEdgesOfAHugeRangeCostWhatTheScreenShows) {
  constexpr int kCols = 16384, kRows = 5000;
  TCountingPaintGrid grid(kRows, std::vector<int>(kCols, 50), 400, 300);
  grid.AddRange({1, 1, kCols, 1}, "wide");
  grid.AddRange({1, 2, 1, kRows}, "tall");
  grid.widths = grid.heights = 0;
  grid.Paint();
  // Placing each range on the screen sums its sizes once a pass; no edge
  // is placed by summing from the screen to it.
  EXPECT_LT(grid.widths, 4 * kCols);
  EXPECT_LT(grid.heights, 4 * kRows);
  // The edges that show are drawn as ever: unit edges along the columns and
  // rows on the screen, up to the partial ones.
  const TCalls lines = Segments(grid.canvas, "pen C0C0C0 1 solid");
  for (const char* edge : {"20,20 70,20", "320,20 370,20", "370,20 420,20", "20,40 70,40",
                           "370,40 420,40", "20,40 20,60", "70,40 70,60", "20,280 20,300",
                           "70,280 70,300"})
    EXPECT_TRUE(Has(lines, edge)) << edge;
  EXPECT_LT(lines.size(), 400u);
}

TEST(CellsPainterTest, HiddenGridLinesLeaveTheSelectionFrame) {
  TPaintGrid grid(2, {50, 50}, 120, 60);
  grid.painter.Borders.HideGridLines = true;
  grid.selection = {1, 1, 2, 1};
  grid.hasSelection = true;
  grid.cursor = {1, 1, 1, 1};
  grid.hasCursor = true;
  grid.Paint();
  const TCalls calls = PainterCalls(grid.canvas);
  // The cursor cell stays white inside the sky-blue selection.
  EXPECT_TRUE(Has(calls, "fill 21,21,69,39 FFFFFF"));
  EXPECT_TRUE(Has(calls, "fill 71,21,119,39 F0CAA6"));
  EXPECT_TRUE(Has(calls, "fill 21,41,69,59 FFFFFF"));
  EXPECT_TRUE(Segments(grid.canvas, "pen C0C0C0 1 solid").empty());
  EXPECT_EQ(Segments(grid.canvas, "pen 000000 3 solid"),
            (TCalls{"20,20 70,20", "20,20 20,40", "70,20 120,20", "120,20 120,40", "20,40 70,40",
                    "70,40 120,40"}));
}

TEST(CellsPainterTest, ASelectedRangeGetsItsFrameOverItsBorders) {
  TPaintGrid grid(2, {50, 50}, 120, 60);
  TFastStyle& style = *grid.AddRange({1, 1, 2, 1}, "x").GetOwnStyle();
  style.SetBorder(sdTop, 2);
  grid.selection = {2, 1, 2, 2};
  grid.hasSelection = true;
  grid.Paint();
  // The selection covers the right half of the range and the cell below:
  // the range draws a frame round its selected part.
  const TCalls frame = Segments(grid.canvas, "pen 000000 3 solid");
  EXPECT_TRUE(Has(frame, "70,20 120,20"));
  EXPECT_TRUE(Has(frame, "70,20 70,40"));
  EXPECT_TRUE(Has(frame, "120,20 120,40"));
  EXPECT_TRUE(Has(frame, "70,60 120,60"));
  EXPECT_FALSE(Has(frame, "70,40 120,40")) << "inside the selection";
  EXPECT_EQ(Segments(grid.canvas, "pen 000000 2 solid"), TCalls{"20,20 70,20"});
}

TEST(CellsPainterTest, ZonesAndHiddenRows) {
  TPaintGrid grid(3, {50, 50, 50}, 170, 80);
  grid.zones = {{2, 2, 3, 3}};
  grid.hiddenRows = {1};
  grid.view.Refresh();
  grid.Paint();
  const TCalls fills = grid.canvas.Calls("fill");
  // Row 1 is hidden: the bands start with row 2.
  EXPECT_EQ(fills, (TCalls{"fill 21,21,69,39 FFFFFF", "fill 71,21,119,39 F3F3F3", "fill 121,21,169,39 F3F3F3",
                           "fill 21,41,69,59 FFFFFF", "fill 71,41,119,59 F3F3F3",
                           "fill 121,41,169,59 F3F3F3"}));

}

TEST(CellsPainterTest, EachPassClipReplacesTheCanvasClipAndGivesItBack) {
  // As with a device context, a pass's clip region replaces the one the
  // canvas had (a page's clip, for instance), which comes back afterwards.
  TPaintGrid grid(2, {50, 50}, 120, 60);
  const TClipRegion page{{0, 0, 60, 200}};
  grid.canvas.SelectClipRegion(&page);
  grid.canvas.calls.clear();
  grid.Paint();
  EXPECT_EQ(grid.canvas.Calls("fill").size(), 4u);
  EXPECT_EQ(grid.canvas.Calls("clip"),
            (TCalls{"clip 21,21,119,59", "clip 0,0,60,200", "clip 19,19,121,61", "clip 0,0,60,200"}));
  ASSERT_NE(grid.canvas.GetClipRegion(), nullptr);
  EXPECT_EQ(*grid.canvas.GetClipRegion(), page);
}

TEST(CellsPainterTest, PrintingDrawsNoBordersWhenNothingPrinted) {
  {
    TPaintGrid grid(2, {50, 50}, 120, 60);
    grid.AddRange({1, 1, 1, 1});
    EXPECT_FALSE(grid.Paint(true));
    EXPECT_TRUE(grid.canvas.Calls("pen").empty());
    EXPECT_TRUE(grid.canvas.Calls("polyline").empty());
    EXPECT_TRUE(grid.canvas.Calls("fill").empty()) << "no backgrounds on paper";
  }
  {
    TPaintGrid grid(2, {50, 50}, 120, 60);
    grid.AddRange({2, 2, 2, 2}, "printed");
    grid.hasSelection = true;
    grid.selection = {1, 1, 2, 2};
    EXPECT_TRUE(grid.Paint(true));
    EXPECT_EQ(grid.canvas.Calls("text").size(), 1u);
    EXPECT_EQ(Segments(grid.canvas, "pen C0C0C0 1 solid").size(), 12u);
    EXPECT_TRUE(Segments(grid.canvas, "pen 000000 3 solid").empty()) << "no selection on paper";
  }
}

// Five columns of 50 and six rows of 20 in a view of 195 x 100, headers
// tracked: column 1 (level 1) frozen, row 1 (level 1) a header row,
// scrolled to cell (3, 3).
struct TTrackedGrid : TPaintGrid {
  TTrackedGrid() : TPaintGrid(6, {50, 50, 50, 50, 50}, 195, 100) {
    colLevels[1] = 1;
    view.SetTrackHeaders(true);
    view.GetHeaders().SetRowLevel(1, 1);
    view.ScrollToRow(3);
    view.ScrollToCol(3);
  }
};

TEST(CellsPainterTest, CornersAndStripsArePaintedInTheirOwnPasses) {
  TTrackedGrid grid;
  ASSERT_EQ(grid.view.BodyRect(), (TPixelRect{70, 40, 195, 100}));
  grid.Paint();
  EXPECT_EQ(grid.canvas.Calls("clip"),
            (TCalls{"clip 71,41,194,99", "clip none", "clip 69,39,196,101", "clip none",
                    // corner: the frozen column in the header row
                    "clip 21,21,69,39", "clip none", "clip 19,19,71,41", "clip none",
                    // strips: the frozen column below, the header row beside it
                    "clip 21,40,69,99 + 1,21,20,39 + 70,21,194,39", "clip none",
                    "clip 19,19,71,20 + 19,40,71,101 + 19,20,20,40 + 70,20,71,40 + -1,19,196,20 + "
                    "-1,40,196,41 + -1,20,20,40 + 70,20,196,40",
                    "clip none"}));
  const TCalls fills = grid.canvas.Calls("fill");
  ASSERT_EQ(fills.size(), 9u + 1 + 6);
  EXPECT_EQ(fills[9], "fill 21,21,69,39 F0F0F0");
  EXPECT_EQ(TCalls(fills.begin() + 10, fills.end()),
            (TCalls{"fill 71,21,119,39 F0F0F0", "fill 121,21,169,39 F0F0F0", "fill 171,21,219,39 F0F0F0",
                    "fill 21,41,69,59 F0F0F0", "fill 21,61,69,79 F0F0F0", "fill 21,81,69,99 F0F0F0"}));
}

TEST(CellsPainterTest, ARangeFromACornerIntoAStripIsPaintedInTheCornerOnly) {
  TTrackedGrid grid;
  grid.AddRange({1, 1, 3, 1}, "title");
  grid.Paint();
  EXPECT_EQ(grid.canvas.Calls("text").size(), 1u);
  // Its rectangle reaches left over the width of column 2, which is
  // scrolled out, from column 3; the corner's clip keeps it to the corner
  // and the strip pass leaves it alone.
  const TCalls fills = grid.canvas.Calls("fill");
  EXPECT_TRUE(Has(fills, "fill -29,21,119,39 F0F0F0"));
  EXPECT_FALSE(Has(fills, "fill 71,21,119,39 F0F0F0"));
}

}  // namespace
}  // namespace tarq
