#include "grid/fastview.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/grid/fakeviewgrid.h"

namespace tarq {
namespace {

// "index/flags:offset+visible", with "(full)" when the band is cut; flags in
// hex, the trailing band's index as "T".
std::string Bands(const std::vector<TFastBand>& bands) {
  std::string out;
  char flags[8];
  for (const TFastBand& band : bands) {
    if (!out.empty()) out += " ";
    std::snprintf(flags, sizeof flags, "%X", band.Flags);
    out += (band.Index == kTrailIndex ? std::string("T") : std::to_string(band.Index)) + "/" + flags + ":" +
           std::to_string(band.Offset) + "+" + std::to_string(band.Visible);
    if (band.Full != band.Visible) out += "(" + std::to_string(band.Full) + ")";
  }
  return out;
}

// A view as the grid sets it up: margins 20, 20, 0, 0, then its size.
struct TViewFixture {
  TViewFixture(int cols, int rows, int width, int height, bool track = false) : grid(cols, rows), view(grid) {
    view.SetTrackHeaders(track);
    view.SetMargins({20, 20, 0, 0});
    view.SetClientHeight(height);
    view.SetClientWidth(width);
  }
  TFakeViewGrid grid;
  TFastView view;
};

TEST(FastViewTest, AGridThatFitsShowsItsLastColumnAsThePartialBand) {
  TViewFixture f(5, 10, 400, 300);
  EXPECT_EQ(Bands(f.view.ColBands()),
            "0/1:0+20 1/80:20+50 2/0:70+50 3/0:120+50 4/100:170+50 5/2000:220+180(50) T/4:400+0");
  EXPECT_EQ(Bands(f.view.RowBands()),
            "0/2:0+20 1/200:20+20 2/0:40+20 3/0:60+20 4/0:80+20 5/0:100+20 6/0:120+20 7/0:140+20 8/0:160+20 "
            "9/400:180+20 10/1000:200+100(20) T/8:300+0");
  EXPECT_EQ(f.view.GetScrollPos(), (TPoint{1, 1}));
  EXPECT_EQ(f.view.LastScrollCol(), 4);
  EXPECT_EQ(f.view.LastScrollRow(), 9);
}

TEST(FastViewTest, ScrollingForwardAndBackward) {
  struct {
    const char* name;
    bool clamp;
    bool backward;
    int target;
    const char* cols;
  } const cases[] = {
      {"clamped to the end shows as many columns before the last as fit", true, false, 20,
       "0/1:0+20 18/80:20+50 19/100:70+50 20/2000:120+75(50) T/4:195+0"},
      {"unclamped, the last column alone", false, false, 20, "0/1:0+20 20/2000:20+175(50) T/4:195+0"},
      {"forward from a middle column", true, false, 7,
       "0/1:0+20 7/80:20+50 8/0:70+50 9/100:120+50 10/2000:170+25(50) T/4:195+0"},
      {"backward to a last column", true, true, 10,
       "0/1:0+20 8/80:20+50 9/0:70+50 10/100:120+50 11/2000:170+25(50) T/4:195+0"},
      {"backward past the end stops at the last column", true, true, 99,
       "0/1:0+20 18/80:20+50 19/0:70+50 20/100:120+50 T/4:170+0"},
      {"backward to a column that fits from the start", true, true, 2,
       "0/1:0+20 1/80:20+50 2/0:70+50 3/100:120+50 4/2000:170+25(50) T/4:195+0"},
      {"below column 1 counts as column 1", true, false, -4,
       "0/1:0+20 1/80:20+50 2/0:70+50 3/100:120+50 4/2000:170+25(50) T/4:195+0"},
  };
  for (const auto& c : cases) {
    TViewFixture f(20, 10, 195, 300);
    f.view.ClampToEnd = c.clamp;
    if (c.backward)
      f.view.ScrollToLastCol(c.target);
    else
      f.view.ScrollToCol(c.target);
    EXPECT_EQ(Bands(f.view.ColBands()), c.cols) << c.name;
  }
}

TEST(FastViewTest, RowsThatAllFitStayInSightWhenScrolledToTheEnd) {
  // Scrolled to its last row, a small grid still shows row 1.
  TViewFixture f(3, 3, 400, 300);
  f.view.ScrollToLastRow(3);
  EXPECT_EQ(Bands(f.view.RowBands()), "0/2:0+20 1/200:20+20 2/0:40+20 3/400:60+20 T/8:80+0");
  f.view.ScrollToLastCol(3);
  EXPECT_EQ(f.view.FirstScrollCol(), 1);
}

TEST(FastViewTest, ARowTallerThanTheViewIsCutFivePixelsShort) {
  TViewFixture f(5, 5, 400, 300);
  f.grid.heights[2] = 1000;
  f.view.ScrollToRow(2);
  EXPECT_EQ(f.view.RowSize(2), 275);
  EXPECT_EQ(Bands(f.view.RowBands()), "0/2:0+20 2/600:20+275 3/1000:295+5(20) T/8:300+0");
  EXPECT_EQ(f.view.GetCellBounds({1, 2}, 0), (TPixelRect{20, 20, 70, 295}));

  // A view too low for its lead row makes rows no higher than 0.
  f.view.SetClientHeight(10);
  EXPECT_EQ(f.view.RowSize(2), 0);
  EXPECT_EQ(f.view.RowSize(3), 0);
}

TEST(FastViewTest, FrozenColumnsNeedTrackedHeaders) {
  for (bool track : {true, false}) {
    TViewFixture f(20, 10, 195, 300, track);
    f.grid.levels[2] = 1;
    f.view.ScrollToCol(5);
    EXPECT_EQ(Bands(f.view.ColBands()),
              track ? "0/1:0+20 2/40:20+50 5/80:70+50 6/100:120+50 7/2000:170+25(50) T/4:195+0"
                    : "0/1:0+20 5/80:20+50 6/0:70+50 7/100:120+50 8/2000:170+25(50) T/4:195+0")
        << track;
    // The level-1 column itself scrolls while it is not left of the view.
    f.view.ScrollToCol(2);
    EXPECT_EQ(f.view.ColBands()[1].Index, 2);
    EXPECT_EQ(f.view.ColBands()[1].Flags, bfFirstScrollCol);
  }
}

TEST(FastViewTest, FixedColumnsKeepTheRightEdgeAndAreNeverPartial) {
  TViewFixture f(20, 10, 195, 300, true);
  f.grid.levels[15] = -1;
  f.view.ScrollToCol(1);
  EXPECT_EQ(Bands(f.view.ColBands()),
            "0/1:0+20 1/80:20+50 2/100:70+50 3/2000:120+25(50) 15/800:145+50 T/4:195+0");

  // The fixed column directly after the last one is not drawn as partial too.
  f.grid.levels.clear();
  f.grid.levels[3] = -1;
  f.view.ScrollToCol(1);
  EXPECT_EQ(Bands(f.view.ColBands()), "0/1:0+20 1/80:20+50 2/100:70+50 3/800:120+50 T/4:170+0");
}

TEST(FastViewTest, AFitThatDoesNotSettleSplitsTheLastTwoAnswers) {
  // Fixed column 6 is narrow and lets seven columns fit; those make column
  // 12 the fixed one, which is too wide for any: the fit swings between 7
  // and 0 and ends at (7 + 0) / 2 - 1.
  TViewFixture f(20, 5, 105, 300, true);
  f.grid.defaultWidth = 10;
  f.grid.widths[12] = 100;
  f.grid.levels[6] = -1;
  f.grid.levels[12] = -1;
  f.view.ScrollToCol(1);
  EXPECT_EQ(Bands(f.view.ColBands()), "0/1:0+20 1/80:20+10 2/100:30+10 3/2000:40+55(10) 6/800:95+10 T/4:105+0");
}

TEST(FastViewTest, TrackedHeaderRowsStayAboveTheScrollingRows) {
  TViewFixture f(5, 30, 400, 200, true);
  f.view.GetHeaders().SetRowLevel(2, 1);
  f.view.GetHeaders().SetRowLevel(3, 1);
  f.view.GetHeaders().SetRowLevel(5, 2);
  f.view.ScrollToRow(10);
  EXPECT_EQ(Bands(f.view.RowBands()),
            "0/2:0+20 2/10:20+20 3/10:40+20 5/10:60+20 10/200:80+20 11/0:100+20 12/0:120+20 13/0:140+20 "
            "14/0:160+20 15/400:180+20 T/8:200+0");
  EXPECT_EQ(f.view.RowAt(45), 3);
  EXPECT_EQ(f.view.RowAt(85), 10);
  // Rows between the headers and the view are out of sight above it.
  EXPECT_EQ(f.view.GetCellBounds({1, 9}, 0).Top, 60);

  f.view.SetTrackHeaders(false);
  f.view.Refresh();
  EXPECT_EQ(f.view.RowBands()[1].Index, 10);
  EXPECT_EQ(f.view.RowBands()[1].Flags, bfFirstScrollRow);
}

TEST(FastViewTest, HiddenColumnsAndRowsTakeNoRoom) {
  TViewFixture f(5, 5, 400, 300);
  f.grid.widths[3] = 0;
  f.grid.heights[2] = 0;
  f.view.Refresh();
  EXPECT_EQ(Bands(f.view.ColBands()), "0/1:0+20 1/80:20+50 2/0:70+50 3/0:120+0 4/100:120+50 5/2000:170+230(50) T/4:400+0");
  EXPECT_EQ(f.view.ColAt(120), 4);
  EXPECT_EQ(f.view.RowAt(40), 3);
  EXPECT_EQ(f.view.GetCellBounds({3, 2}, 0), (TPixelRect{120, 40, 120, 40}));
}

TEST(FastViewTest, CellBoundsInsideAndOutsideTheBands) {
  TViewFixture f(20, 30, 195, 300);
  f.view.ScrollToCol(5);
  f.view.ScrollToRow(3);
  struct {
    TPoint cell;
    int flags;
    TPixelRect bounds;
  } const cases[] = {
      {{5, 3}, 0, {20, 20, 70, 40}},
      {{2, 3}, 0, {-130, 20, -80, 40}},    // scrolled out to the left
      {{8, 4}, 0, {170, 40, 220, 60}},     // the partial column at its full width
      {{12, 3}, 0, {345, 20, 395, 40}},    // right of the view
      {{5, 1}, 0, {20, -20, 70, 0}},       // above the view
      {{5, 3}, 1, {20, 20, 195, 40}},      // stretched to the right edge
      {{5, 3}, 2, {20, 20, 70, 300}},      // stretched to the bottom
      {{0, 3}, 0, {0, 20, 0, 40}},         // no such column
      {{21, 31}, 0, {0, 0, 0, 0}},         // neither column nor row
  };
  for (const auto& c : cases) {
    const TPixelRect r = f.view.GetCellBounds(c.cell, c.flags);
    EXPECT_EQ(r, c.bounds) << c.cell.X << "," << c.cell.Y << " -> " << r.Left << "," << r.Top << ","
                           << r.Right << "," << r.Bottom;
  }
  EXPECT_EQ(f.view.ColAt(19), 0);
  EXPECT_EQ(f.view.ColAt(20), 5);
  EXPECT_EQ(f.view.ColAt(194), 8);
  EXPECT_EQ(f.view.ColAt(195), 0);
  EXPECT_EQ(f.view.CellAt({75, 45}), (TPoint{6, 4}));
}

TEST(FastViewTest, RangesAreCorrectedForThePartialBand) {
  TViewFixture f(20, 30, 195, 300);
  f.view.ScrollToCol(5);
  // Columns 7..9 run through the partial column 8, of which 25 pixels show.
  EXPECT_EQ(f.view.RangeRectToClient({7, 1, 9, 2}), (TPixelRect{120, 20, 245, 60}));
  EXPECT_EQ(f.view.RangeRectToClient({5, 2, 6, 2}), (TPixelRect{20, 40, 120, 60}));

  EXPECT_TRUE(f.view.IsCellInView({5, 1, 9, 9}));
  EXPECT_TRUE(f.view.IsCellInView({7, 14, 7, 14}));
  EXPECT_FALSE(f.view.IsCellInView({8, 1, 8, 1})) << "partial column";
  EXPECT_FALSE(f.view.IsCellInView({4, 1, 5, 1})) << "scrolled out";
  EXPECT_FALSE(f.view.IsCellInView({5, 15, 5, 15})) << "partial row";
  EXPECT_FALSE(f.view.IsCellInView({0, 1, 5, 1})) << "lead column";
}

TEST(FastViewTest, ForEachCellVisitsTheCellsNearTheClip) {
  TViewFixture f(5, 5, 400, 300);
  f.grid.heights[2] = 200;
  f.view.Refresh();
  struct TVisit {
    int col, row;
    TPixelRect rect;
    uint16_t flags;
  };
  std::vector<TVisit> visits;
  const auto record = [&](int col, int row, const TPixelRect& rect, uint16_t flags) {
    visits.push_back({col, row, rect, flags});
  };

  // A clip inside one large cell still visits it, and only it.
  const TPixelRect inside{80, 60, 90, 70};
  f.view.ForEachCell(&inside, record);
  ASSERT_EQ(visits.size(), 1u);
  EXPECT_EQ(visits[0].col, 2);
  EXPECT_EQ(visits[0].row, 2);
  EXPECT_EQ(visits[0].rect, (TPixelRect{70, 40, 120, 240}));

  // A clip that starts where a cell ends reaches that cell too.
  visits.clear();
  const TPixelRect edge{120, 60, 130, 70};
  f.view.ForEachCell(&edge, record);
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0].col, 2);
  EXPECT_EQ(visits[1].col, 3);

  // Without a clip every band, lead and trailing ones included, in rows.
  visits.clear();
  f.view.ForEachCell(nullptr, record);
  EXPECT_EQ(visits.size(), f.view.ColBands().size() * f.view.RowBands().size());
  EXPECT_EQ(visits.front().flags, bfLeadCol | bfLeadRow);
  EXPECT_EQ(visits[1].col, 1);
  EXPECT_EQ(visits[1].flags, bfLeadRow | bfFirstScrollCol);
}

TEST(FastViewTest, PaintingAreasFollowTheBands) {
  TViewFixture f(20, 30, 245, 200, true);
  f.grid.levels[2] = 1;
  f.grid.levels[15] = -1;
  f.view.GetHeaders().SetRowLevel(2, 1);
  f.view.ScrollToRow(5);
  f.view.ScrollToCol(5);
  ASSERT_EQ(Bands(f.view.ColBands()),
            "0/1:0+20 2/40:20+50 5/80:70+50 6/100:120+50 7/2000:170+25(50) 15/800:195+50 T/4:245+0");
  EXPECT_EQ(f.view.BodyRect(), (TPixelRect{70, 40, 195, 200}));
  EXPECT_EQ(f.view.LeftStripRect(), (TPixelRect{20, 20, 70, 200}));
  EXPECT_EQ(f.view.RightStripRect(), (TPixelRect{195, 20, 245, 200}));
  EXPECT_EQ(f.view.TopStripRect(), (TPixelRect{0, 20, 195, 40}));
  EXPECT_EQ(f.view.BottomStripRect(), (TPixelRect{0, 200, 195, 200}));
}

TEST(FastViewTest, UpdatesHoldRefreshButEveryEndUpdateLaysOut) {
  TViewFixture f(5, 5, 400, 300);
  int changes = 0;
  f.view.OnChange = [&] { ++changes; };
  f.view.BeginUpdate();
  f.view.BeginUpdate();
  f.grid.defaultWidth = 60;
  f.view.Refresh();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(f.view.ColBands()[1].Visible, 50);
  // Even the first of two EndUpdate calls lays out.
  f.view.EndUpdate();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(f.view.ColBands()[1].Visible, 60);
  f.view.EndUpdate();
  EXPECT_EQ(changes, 2);
  f.view.EndUpdate();
  EXPECT_EQ(changes, 2) << "no update left to end";
  f.view.ScrollToCol(2);
  f.view.SetClientWidth(300);
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(f.view.ClientWidth, 300);
}

}  // namespace
}  // namespace tarq
