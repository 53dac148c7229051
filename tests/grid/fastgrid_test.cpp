// The grid control's model: its state after construction and Clear, sizes
// and dimensions, range lookup, update brackets, undo groups, loading forms
// and the extension points a derived grid overrides.
#include "grid/fastgrid.h"

#include <gtest/gtest.h>

#include <regex>

#include "grid/area.h"
#include "grid/dimension.h"
#include "grid/group.h"
#include "grid/range.h"
#include "grid/screencanvas.h"
#include "grid/screenppi.h"
#include "grid/undolog.h"
#include "grid/xmlescape.h"
#include "platform/exceptions.h"
#include "tests/grid/demoform.h"
#include "tests/grid/fakeviewport.h"
#include "tests/grid/probegrid.h"

namespace tarq {
namespace {

// SetUp has grids draw and measure on a recording canvas; TearDown clears the maker and puts the
// pixels per inch back to 96, since the page-size test changes it and a later test would otherwise
// start from that value.
class FastGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
  }
  void TearDown() override {
    SetScreenCanvasMaker(nullptr);
    SetScreenPixelsPerInch(96);
  }
};

// The cast relies on a plain grid's ObtainRange giving a TFastRange; it may hand back an existing
// range it grew (see RangeLookup), and empty text leaves the text untouched.
TFastRange* Put(TFastGrid& grid, const TRect& rect, std::string_view text = {}) {
  auto* range = static_cast<TFastRange*>(grid.ObtainRange(rect));
  if (!text.empty()) range->SetText(text);
  return range;
}

// The state every new and every cleared grid has.
void ExpectFreshState(TFastGrid& grid) {
  // 32 columns and 256 rows; the loops at the end check that each dimension's Index equals its
  // position and that no row lists a range.
  EXPECT_EQ(grid.GetSize(), (TPoint{32, 256}));
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{1, 1}));
  EXPECT_EQ(grid.GetSelectionRect(), (TRect{1, 1, 1, 1}));
  EXPECT_EQ(grid.GetCursorFrame(), (TRect{1, 1, 1, 1}));
  EXPECT_EQ(grid.GetDefaultColWidth(), 64);
  EXPECT_EQ(grid.GetDefaultRowHeight(), 24);
  EXPECT_EQ(grid.GetColWidth(1), 64);
  EXPECT_EQ(grid.GetColWidth(32), 64);
  EXPECT_EQ(grid.GetRowHeight(256), 24);
  EXPECT_EQ(grid.GetStyles().Count(), 1);
  EXPECT_TRUE(grid.GetDefaultStyle().Shared);
  EXPECT_EQ(grid.GetUndoLog().Count(), 0);
  // Position is -1 while the log holds nothing.
  EXPECT_EQ(grid.GetUndoLog().Position(), -1);
  EXPECT_EQ(grid.GetZoomFactor(), 100);
  EXPECT_EQ(grid.GetPrintScale(), 100);
  // Both at 96 pixels per inch; the page-size test shows them scaling with the resolution.
  EXPECT_EQ(grid.GetPageWidth(), 680);
  EXPECT_EQ(grid.GetPageHeight(), 1047);
  EXPECT_EQ(grid.GetHeaderSize(), (TPoint{20, 20}));
  EXPECT_TRUE(grid.GetZones().empty());
  // Only a selection of whole rows makes a column break list.
  EXPECT_EQ(grid.GetColBreakList(), nullptr);
  EXPECT_EQ(grid.Color, clWhite);
  EXPECT_EQ(grid.UpdateDepth(), 0);
  for (int col = 1; col <= grid.GetMaxCol(); ++col) EXPECT_EQ(grid.GetCol(col).Index, col);
  for (int row = 1; row <= grid.GetMaxRow(); ++row) {
    EXPECT_EQ(grid.GetRow(row).Index, row);
    EXPECT_TRUE(grid.GetRow(row).Ranges.empty()) << row;
  }
}

TEST_F(FastGridTest, NewAndClearedGridsHaveTheSameState) {
  TFastGrid grid;
  ExpectFreshState(grid);
  // The id is a braced GUID in upper-case hex, 8-4-4-4-12 digits, and a second grid gets a
  // different one.
  EXPECT_TRUE(std::regex_match(grid.GetGridId(), std::regex(R"(\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\})")))
      << grid.GetGridId();
  EXPECT_NE(grid.GetGridId(), TFastGrid().GetGridId());
  EXPECT_EQ(grid.GetVersion(), 1);

  // Everything Clear puts back, changed.
  const std::string id = grid.GetGridId();
  // The log is switched on first so the changes below are logged and CanUndo can be checked after
  // them.
  grid.SetUndoLogEnabled(true);
  grid.SetSize(TPoint{40, 300});
  grid.SetColWidth(2, 90);
  grid.SetDefaultColWidth(70);
  grid.SetDefaultRowHeight(30);
  TFastRange* range = Put(grid, TRect{2, 2, 4, 3}, "text");
  // A border on the range's own style adds it to the style list, hence a count of 2 that Clear
  // must bring back to 1.
  range->GetOwnStyle()->SetBorder(sdTop, 1);
  ASSERT_EQ(grid.GetStyles().Count(), 2);
  grid.AddZone(TRect{1, 1, 2, 2});
  grid.SetPageWidth(500);
  grid.SetPageHeight(900);
  // Columns 1 to 40 are every column after SetSize, so this selects whole rows and makes a column
  // break list.
  grid.SelectionChanged(TRect{1, 2, 40, 3}, TPoint{1, 2});
  ASSERT_NE(grid.GetColBreakList(), nullptr);
  grid.Color = 0x123456;
  TFastGroup* group = grid.CreateGroup(TRect{1, 1, 3, 3});
  ASSERT_TRUE(grid.CanUndo());

  grid.Clear();
  ExpectFreshState(grid);
  EXPECT_FALSE(grid.CanUndo());
  EXPECT_EQ(grid.GetGridId(), id);
  // Groups outlive Clear.
  ASSERT_EQ(grid.GetGroups().size(), 1u);
  EXPECT_EQ(grid.GetGroups()[0], group);
}

TEST_F(FastGridTest, PageSizeComesFromMillimetresAtTheScreenResolution) {
  const struct {
    int ppi, width, height;
  } cases[] = {{96, 680, 1047}, {120, 850, 1309}, {72, 510, 785}};
  for (const auto& c : cases) {
    SetScreenPixelsPerInch(c.ppi);
    TFastGrid grid;
    EXPECT_EQ(grid.GetPageWidth(), c.width) << c.ppi;
    EXPECT_EQ(grid.GetPageHeight(), c.height) << c.ppi;
    EXPECT_FALSE(grid.IsLandscape());
    // 2000 is wider than every case's page height, and the grid then reports landscape.
    grid.SetPageWidth(2000);
    EXPECT_TRUE(grid.IsLandscape());
    // Clear recomputes the width from the resolution in force at that time.
    grid.Clear();
    EXPECT_EQ(grid.GetPageWidth(), c.width) << c.ppi;
  }
}

TEST_F(FastGridTest, SetSizeKeepsListsNumberedAndClampsCursorAndSelection) {
  TProbeGrid grid;
  // Cursor 20,30 and selection 15,25 to 22,40 both lie outside the 10 x 10 grid set next.
  grid.SetCursorState(TPoint{20, 30}, TRect{15, 25, 22, 40});
  // The id is kept because the row object itself is freed by the shrink.
  const int lastRowId = grid.GetRow(256).Id();
  ASSERT_EQ(grid.FindDimension(lastRowId), &grid.GetRow(256));

  // Every coordinate is clamped to 10, so cursor, selection and frame all collapse to cell 10,10.
  grid.SetSize(TPoint{10, 10});
  EXPECT_EQ(grid.GetSize(), (TPoint{10, 10}));
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{10, 10}));
  EXPECT_EQ(grid.GetSelectionRect(), (TRect{10, 10, 10, 10}));
  EXPECT_EQ(grid.GetCursorFrame(), (TRect{10, 10, 10, 10}));
  // Freed rows leave the registry; kept ones stay in it.
  EXPECT_EQ(grid.FindDimension(lastRowId), nullptr);
  EXPECT_EQ(grid.FindDimension(grid.GetCol(10).Id()), &grid.GetCol(10));

  grid.SetMaxCol(12);
  grid.SetMaxRow(14);
  EXPECT_EQ(grid.GetSize(), (TPoint{12, 14}));
  for (int col = 1; col <= 12; ++col) EXPECT_EQ(grid.GetCol(col).Index, col);
  for (int row = 1; row <= 14; ++row) EXPECT_EQ(grid.GetRow(row).Index, row);

  // Negative counts empty the grid; nothing is left to point at.
  grid.SetSize(TPoint{-1, -5});
  EXPECT_EQ(grid.GetSize(), (TPoint{0, 0}));
  // The cursor falls back to 1,1 even though no such cell exists.
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{1, 1}));
  EXPECT_THROW(grid.GetCol(1), Exception);
  EXPECT_EQ(grid.RowAt(1), nullptr);
}

TEST_F(FastGridTest, RowsTakeTheirRangesWithThemWhenTheGridShrinks) {
  TFastGrid grid;
  TFastRange* spanning = Put(grid, TRect{1, 8, 2, 12}, "kept");
  Put(grid, TRect{3, 11, 3, 11}, "freed");
  // The range over rows 8 to 12 is cut to 8 to 10 and keeps its text; the one wholly in row 11
  // goes with that row.
  grid.SetMaxRow(10);
  ASSERT_EQ(grid.RangeAt(TPoint{1, 8}), spanning);
  EXPECT_EQ(spanning->Rect, (TRect{1, 8, 2, 10}));
  EXPECT_EQ(grid.FindRange(TPoint{3, 11}, false), nullptr);
  EXPECT_EQ(spanning->GetText(), "kept");
}

TEST_F(FastGridTest, ColumnWidthsAndRowHeights) {
  TFastGrid grid;
  // Widths of 0 and below report the default 64; a hidden column reports 0.
  grid.GetCol(2).Width = 0;
  grid.GetCol(3).Width = -5;
  grid.GetCol(4).Width = 100;
  grid.GetCol(5).Width = 100;
  grid.GetCol(5).SetVisible(false);
  grid.GetRow(3).SetHeight(30);
  grid.GetRow(4).SetHeight(30);
  // VisibleText "0" hides the row, so its height reads 0.
  grid.GetRow(4).VisibleText = "0";
  const struct {
    int col, width;
  } widths[] = {{1, 64}, {2, 64}, {3, 64}, {4, 100}, {5, 0}};
  for (const auto& c : widths) EXPECT_EQ(grid.GetColWidth(c.col), c.width) << c.col;
  const struct {
    int row, height;
  } heights[] = {{0, 0}, {1, 24}, {3, 30}, {4, 0}, {256, 24}, {257, 0}, {-1, 0}};
  for (const auto& c : heights) EXPECT_EQ(grid.GetRowHeight(c.row), c.height) << c.row;
  // Row 3 at 30, row 4 hidden, the other 254 at the default 24: 6096 + 30 = 6126.
  EXPECT_EQ(grid.GetRowsHeight(), 254 * 24 + 30);

  // A column number outside the grid is an index error; a row number is
  // only where the grid names no bound.
  EXPECT_THROW(grid.GetColWidth(0), Exception);
  EXPECT_THROW(grid.GetColWidth(33), Exception);
  EXPECT_THROW(grid.IsRowVisible(257), Exception);
  // Column levels read 0 outside the grid instead of throwing, and the first argument does not
  // change the answer: 99 still gives column 6's level.
  EXPECT_EQ(grid.GetColLevel(0, 0), 0);
  EXPECT_EQ(grid.GetColLevel(0, 33), 0);
  grid.GetCol(6).Level = 2;
  EXPECT_EQ(grid.GetColLevel(99, 6), 2);

  // Only rows without a height of their own follow the new default; row 3 keeps 30.
  grid.SetDefaultRowHeight(20);
  EXPECT_EQ(grid.GetRowHeight(1), 20);
  EXPECT_EQ(grid.GetRowHeight(3), 30);
}

TEST_F(FastGridTest, SizeChangesAreLoggedAndTellTheExtensionPoints) {
  TProbeGrid grid;
  grid.SetUndoLogEnabled(true);
  // Take empties the probe's call record so only the calls below are compared.
  grid.Take();
  grid.SetColWidth(3, 100);
  // ColWidthsChanged comes before the view is updated.
  EXPECT_EQ(grid.Take(), (std::vector<std::string>{"col widths", "update view"}));
  grid.SetRowHeight(5, 24);  // as it is: nothing happens
  EXPECT_TRUE(grid.Take().empty());
  grid.SetRowHeight(5, 40);
  EXPECT_EQ(grid.Take(), (std::vector<std::string>{"update view"}));

  const TFastUndoLog& log = grid.GetUndoLog();
  ASSERT_EQ(log.Count(), 2);
  EXPECT_EQ(log.Entry(0).Code, "CW");
  // Left is the column and Top its width before the change, the default 64.
  EXPECT_EQ(log.Entry(0).Record->Rect, (TRect{3, 64, 0, 0}));
  EXPECT_EQ(log.Entry(1).Code, "RH");
  // Left is the row; Top holds 0 here although the row showed the default 24 before.
  EXPECT_EQ(log.Entry(1).Record->Rect, (TRect{5, 0, 0, 0}));
  EXPECT_EQ(grid.GetColWidth(3), 100);
  EXPECT_EQ(grid.GetRowHeight(5), 40);
}

TEST_F(FastGridTest, RangeLookup) {
  TFastGrid grid;
  TFastRange* merged = Put(grid, TRect{2, 3, 4, 5}, "merged");
  TFastRange* single = Put(grid, TRect{6, 3, 6, 3});

  const struct {
    TPoint cell;
    bool exact;
    TFastRange* found;
  } finds[] = {
      {{2, 3}, true, merged},  {{3, 4}, true, nullptr}, {{3, 4}, false, merged}, {{4, 5}, false, merged},
      {{6, 3}, true, single},  {{5, 3}, false, nullptr}, {{0, 3}, false, nullptr}, {{33, 3}, false, nullptr},
      {{2, 0}, false, nullptr}, {{2, 257}, false, nullptr},
  };
  for (const auto& c : finds)
    EXPECT_EQ(grid.FindRange(c.cell, c.exact), c.found) << c.cell.X << "," << c.cell.Y << " " << c.exact;

  const struct {
    TPoint cell;
    TRect rect;
  } merges[] = {
      {{3, 4}, {2, 3, 4, 5}},
      {{5, 4}, {5, 4, 5, 4}},
      {{0, 4}, {0, 4, 0, 4}},
      {{3, 0}, {3, 0, 3, 0}},
      {{kTrailIndex, 4}, {kTrailIndex, 4, kTrailIndex, 4}},
      {{3, kTrailIndex}, {3, kTrailIndex, 3, kTrailIndex}},
      // A column past the grid is no range's.
      {{40, 4}, {40, 4, 40, 4}},
  };
  for (const auto& c : merges) {
    TRect rect;
    grid.GetMergedRect(c.cell, rect);
    EXPECT_EQ(rect, c.rect) << c.cell.X << "," << c.cell.Y;
  }
  TRect rect;
  EXPECT_THROW(grid.GetMergedRect(TPoint{3, 257}, rect), Exception);
  EXPECT_THROW(grid.GetMergedRect(TPoint{3, -1}, rect), Exception);

  // A rectangle starting inside a range grows that range.
  EXPECT_EQ(grid.ObtainRange(TRect{3, 4, 5, 6}), merged);
  // The result is the union: 2,3,4,5 with 3,4,5,6 gives 2,3,5,6.
  EXPECT_EQ(merged->Rect, (TRect{2, 3, 5, 6}));
  // RangeAt answers only for a range's top-left cell, here 2,3, so 2,6 inside it finds nothing.
  EXPECT_EQ(grid.RangeAt(TPoint{2, 6}), nullptr);
  EXPECT_EQ(grid.FindRange(TPoint{5, 6}, false), merged);
  // A single cell gets a TARange the first time and that same range on the next call.
  TFastRange* fresh = grid.ObtainCellRange(10, 10);
  ASSERT_NE(dynamic_cast<TARange*>(fresh), nullptr);
  EXPECT_EQ(fresh->Rect, (TRect{10, 10, 10, 10}));
  EXPECT_EQ(grid.ObtainCellRange(10, 10), fresh);

  std::vector<TFastRange*> list;
  grid.ListColRanges(3, list);
  EXPECT_EQ(list, (std::vector<TFastRange*>(4, merged)));  // once for each of rows 3 to 6
  list.clear();
  grid.ListRowRanges(3, list);
  EXPECT_EQ(list, (std::vector<TFastRange*>{merged, single}));
  // Row 0 throws here, unlike the lookups above that answer nullptr.
  EXPECT_THROW(grid.ListRowRanges(0, list), Exception);
}

TEST_F(FastGridTest, ExpandToRangesGrowsUntilNoRangeIsCut) {
  TFastGrid grid;
  Put(grid, TRect{3, 3, 4, 5});
  // A chain: each range reaches into the rectangle only once the one
  // before it was added.
  Put(grid, TRect{1, 10, 1, 12});
  Put(grid, TRect{2, 12, 3, 12});
  Put(grid, TRect{3, 10, 4, 10});
  // The chain case: 1,10,2,10 takes in 1,10,1,12 and becomes 1,10,2,12; that reaches 2,12,3,12,
  // giving 1,10,3,12; that reaches 3,10,4,10, giving 1,10,4,12.
  const struct {
    TRect rect, expanded;
  } cases[] = {
      {{4, 4, 4, 4}, {3, 3, 4, 5}},
      {{2, 2, 3, 3}, {2, 2, 4, 5}},
      {{6, 6, 7, 7}, {6, 6, 7, 7}},
      {{1, 10, 2, 10}, {1, 10, 4, 12}},
      // Parts outside the grid are kept but not looked at.
      {{0, 0, 3, 3}, {0, 0, 4, 5}},
  };
  for (const auto& c : cases) EXPECT_EQ(grid.ExpandToRanges(c.rect), c.expanded) << c.rect.Left << "," << c.rect.Top;
}

TEST_F(FastGridTest, ObtainRangeTakesOnlyCellsOfTheGrid) {
  TFastGrid grid;
  // Rectangles with a 0 coordinate, with Left past Right or Top past Bottom, or reaching column 33
  // or row 257.
  const TRect outside[] = {{0, 0, 0, 0},   {0, 1, 1, 1},     {1, 0, 1, 1},  {2, 1, 1, 1},
                           {1, 2, 1, 1},   {32, 1, 33, 1},   {1, 256, 1, 257}};
  for (const TRect& rect : outside)
    EXPECT_THROW(grid.ObtainRange(rect), Exception) << rect.Left << "," << rect.Top << "," << rect.Right << "," << rect.Bottom;
  // A rejected rectangle leaves no range listed in any row.
  for (int row = 1; row <= grid.GetMaxRow(); ++row) EXPECT_TRUE(grid.GetRow(row).Ranges.empty()) << row;
  // The bottom-right corner cells lie inside and are accepted.
  TFastRangeBase* corner = grid.ObtainRange(TRect{31, 255, 32, 256});
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(grid.FindRange(TPoint{32, 256}, false), corner);
}

// A grid that counts the cells whose merged rectangle it is asked for.
class TCountingGrid : public TFastGrid {
 public:
  void GetMergedRect(TPoint cell, TRect& rect) override {
    ++mergedRects;
    TFastGrid::GetMergedRect(cell, rect);
  }
  // int64_t leaves room for a count per cell of the six-million-cell form below.
  int64_t mergedRects = 0;
};

TEST_F(FastGridTest, LoadingAndClearingVisitTheRangesNotTheCells) {
  // Six million cells, three ranges.
  const std::string form =
      "<fastgrid from_col=\"1\" to_col=\"2000\" from_row=\"1\" to_row=\"3000\"><cells>"
      "<cell row=\"1\" col=\"1\">a</cell><cell row=\"2\" col=\"1\" colspan=\"2000\">wide</cell>"
      "<cell row=\"3\" col=\"2000\" rowspan=\"2998\">tall</cell></cells></fastgrid>";
  TCountingGrid grid;
  grid.LoadFromXMLString(form);
  grid.Clear();
  // The check's own look at the cursor's frame is no lookup of a load.
  const int64_t loaded = grid.mergedRects;
  ExpectFreshState(grid);
  grid.mergedRects = loaded;
  grid.LoadFromXMLString(form);
  EXPECT_EQ(grid.GetSize(), (TPoint{2000, 3000}));
  EXPECT_EQ(grid.RangeAt(TPoint{2000, 3})->GetText(), "tall");
  // Each of the three cells of each load is looked up twice as it is
  // placed; nothing else asks cell by cell.
  EXPECT_LE(grid.mergedRects, 12);
  // An empty root gives a 1 x 1 grid with no range.
  grid.LoadFromXMLString("<fastgrid/>");
  EXPECT_EQ(grid.GetSize(), (TPoint{1, 1}));
  EXPECT_EQ(grid.RangeAt(TPoint{1, 1}), nullptr);
}

TEST_F(FastGridTest, RemoveRangesFreesRangesWithinTheColumnsAndLogsTheArea) {
  TFastGrid grid;
  Put(grid, TRect{2, 2, 3, 3}, "inside");
  TFastRange* across = Put(grid, TRect{3, 4, 6, 4}, "across");
  Put(grid, TRect{4, 2, 4, 2}, "inside too");
  grid.SetUndoLogEnabled(true);
  // The ranges wholly inside columns 1 to 5 and rows 1 to 4 go; across reaches column 6 and stays.
  grid.RemoveRanges(TRect{1, 1, 5, 4});
  EXPECT_EQ(grid.FindRange(TPoint{2, 2}, false), nullptr);
  EXPECT_EQ(grid.FindRange(TPoint{4, 2}, false), nullptr);
  // Its columns reach past the rectangle's.
  EXPECT_EQ(grid.RangeAt(TPoint{3, 4}), across);
  ASSERT_EQ(grid.GetUndoLog().Count(), 1);
  EXPECT_EQ(grid.GetUndoLog().Entry(0).Code, "RC");
  // The logged area is widened to column 6, the right edge of the range that crosses the
  // rectangle.
  EXPECT_EQ(grid.GetUndoLog().Entry(0).Record->Rect, (TRect{1, 1, 6, 4}));
}

TEST_F(FastGridTest, UpdateBracketsNestAndRepaintOnceAtTheEnd) {
  TProbeGrid grid;
  TFakeViewport viewport;
  grid.SetViewport(&viewport);
  viewport.TakeRepaints();
  grid.Take();
  // visits is reset so only layouts after this point are counted.
  grid.visits = 0;

  grid.EndUpdate();  // without BeginUpdate
  EXPECT_EQ(grid.UpdateDepth(), 0);
  EXPECT_TRUE(viewport.TakeRepaints().empty());

  grid.BeginUpdate();
  grid.BeginUpdate();
  EXPECT_TRUE(grid.IsUpdating());
  grid.SetColWidth(2, 90);
  grid.SetRowHeight(2, 50);
  grid.SetDefaultRowHeight(10);
  grid.AddZone(TRect{1, 1, 1, 1});
  grid.SetPageHeight(200);
  // The view lays out nothing new and the page breaks wait.
  EXPECT_EQ(grid.visits, 0);
  // Row 44 keeps its break from the 1047-pixel page although the page is now 200 high.
  EXPECT_EQ(grid.GetRow(44).PageBreak, pbAutomatic);
  grid.EndUpdate();
  // The inner EndUpdate only lowers the depth; nothing is repainted or laid out until it reaches
  // 0.
  EXPECT_EQ(grid.UpdateDepth(), 1);
  EXPECT_TRUE(viewport.TakeRepaints().empty());
  EXPECT_EQ(grid.visits, 0);

  grid.EndUpdate();
  EXPECT_EQ(grid.UpdateDepth(), 0);
  // The outermost EndUpdate repaints the whole view once rather than once per change.
  EXPECT_EQ(viewport.TakeRepaints(), (std::vector<std::string>{"all"}));
  EXPECT_GT(grid.visits, 0);
  // Row 1 at 10, row 2 at 50, the rest at 10: rows 1 to 14 take 180 and 180 + 10 < 200, while row
  // 15 brings 190 + 10 = 200, so a break falls on row 15.
  EXPECT_NE(grid.GetRow(15).PageBreak, pbNone);
  // The view's column bands now carry the 90 set during the update.
  EXPECT_EQ(grid.GetView().ColBands()[2].Full, 90);
}

TEST_F(FastGridTest, UndoGroupsWriteOneMarkerPairWhileTheLogIsOn) {
  TFastGrid grid;
  // Off: nothing is written and no group stays open.
  grid.BeginUndoGroup();
  grid.SetColWidth(1, 80);
  grid.EndUndoGroup();
  EXPECT_EQ(grid.GetUndoLog().Count(), 0);
  EXPECT_EQ(grid.GetUndoLog().GroupLevel(), 0);

  grid.SetUndoLogEnabled(true);
  grid.BeginUndoGroup();
  grid.BeginUndoGroup();
  // Each BeginUndoGroup raises the level, but only the outermost pair writes markers.
  EXPECT_EQ(grid.GetUndoLog().GroupLevel(), 2);
  grid.SetColWidth(1, 90);
  grid.EndUndoGroup();
  grid.SetColWidth(2, 90);
  grid.EndUndoGroup();
  grid.EndUndoGroup();  // one too many
  const TFastUndoLog& log = grid.GetUndoLog();
  // Start marker, the two widths and end marker; the surplus EndUndoGroup writes nothing and
  // leaves the level at 0.
  ASSERT_EQ(log.Count(), 4);
  EXPECT_EQ(log.Entry(0).Code, kUndoGroupStart);
  EXPECT_EQ(log.Entry(1).Code, "CW");
  EXPECT_EQ(log.Entry(2).Code, "CW");
  EXPECT_EQ(log.Entry(3).Code, kUndoGroupEnd);
  EXPECT_EQ(log.GroupLevel(), 0);

  // Suspended: nothing either.
  grid.SuspendUndo();
  EXPECT_TRUE(grid.IsUndoOff());
  grid.BeginUndoGroup();
  grid.SetColWidth(3, 90);
  grid.EndUndoGroup();
  grid.ResumeUndo();
  EXPECT_EQ(log.Count(), 4);

  // A record of a derived grid's own layout.
  auto record = std::make_unique<TUndoStream>();
  record->Rect = TRect{7, 0, 0, 0};
  // AddUndoRecord takes any code and record and appends it after the four entries above.
  grid.AddUndoRecord("XX", std::move(record));
  EXPECT_EQ(log.Entry(4).Code, "XX");
}

TEST_F(FastGridTest, LoadsADemoForm) {
  TProbeGrid grid;
  grid.SetUndoLogEnabled(true);
  grid.Take();
  grid.LoadFromXMLFile(DemoForm("bal.xmlm"));
  EXPECT_EQ(grid.GetXMLSource(), DemoForm("bal.xmlm"));
  EXPECT_EQ(grid.GetSize(), (TPoint{4, 16}));
  const int widths[] = {320, 60, 140, 140};
  // Widths and heights from the form replace the defaults 64 and 24.
  for (int col = 1; col <= 4; ++col) EXPECT_EQ(grid.GetColWidth(col), widths[col - 1]) << col;
  EXPECT_EQ(grid.GetRowHeight(1), 32);
  EXPECT_EQ(grid.GetRowHeight(2), 24);
  TRect title;
  grid.GetMergedRect(TPoint{3, 1}, title);
  // Any cell of the merged title, here 3,1, gives the whole first row across all four columns.
  EXPECT_EQ(title, (TRect{1, 1, 4, 1}));
  EXPECT_EQ(grid.RangeAt(TPoint{1, 1})->GetText(), "Бухгалтерский баланс");
  EXPECT_EQ(grid.RangeAt(TPoint{1, 7})->GetText(), "Основные средства");
  EXPECT_TRUE(grid.RangeAt(TPoint{1, 1})->GetStyle().Font.Style() & fsBold);
  // The form keeps its page size as saved (none).
  EXPECT_EQ(grid.GetPageWidth(), 0);
  EXPECT_EQ(grid.GetPageHeight(), 0);
  // Loading is no edit.
  EXPECT_FALSE(grid.CanUndo());
  EXPECT_EQ(grid.UpdateDepth(), 0);
  const std::vector<std::string> calls = grid.Take();
  ASSERT_FALSE(calls.empty());
  // The parser hook is called first; the load also reports the loaded 4 x 16 size and the probe's
  // root attribute, shown as "-" when the form lacks it.
  EXPECT_EQ(calls.front(), "parser -1");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "after load 4x16"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "root attr -"), calls.end());

  // A damaged document leaves the grid as it was.
  EXPECT_THROW(grid.LoadFromXMLString("<?xml version=\"1.0\"?><fastgrid to_col=\"2\"><cells>"), Exception);
  EXPECT_EQ(grid.GetSize(), (TPoint{4, 16}));
  EXPECT_EQ(grid.RangeAt(TPoint{1, 1})->GetText(), "Бухгалтерский баланс");
  EXPECT_EQ(grid.GetXMLSource(), DemoForm("bal.xmlm"));
  // The failed load leaves no update bracket open and undo not suspended.
  EXPECT_EQ(grid.UpdateDepth(), 0);
  EXPECT_FALSE(grid.IsUndoOff());
}

TEST_F(FastGridTest, DerivedGridsMakeTheirOwnPartsAndSections) {
  TProbeGrid grid;
  // TProbeGrid supplies its own style, column and row types, and the grid uses them for the parts
  // made at construction, by SetSize and by Clear.
  EXPECT_NE(dynamic_cast<TMarkedStyle*>(&grid.GetDefaultStyle()), nullptr);
  EXPECT_TRUE(grid.GetDefaultStyle().Shared);
  EXPECT_NE(dynamic_cast<TMarkedCol*>(&grid.GetCol(1)), nullptr);
  EXPECT_NE(dynamic_cast<TMarkedRow*>(&grid.GetRow(256)), nullptr);
  grid.SetSize(TPoint{40, 300});
  EXPECT_NE(dynamic_cast<TMarkedCol*>(&grid.GetCol(40)), nullptr);
  EXPECT_NE(dynamic_cast<TMarkedRow*>(&grid.GetRow(300)), nullptr);
  grid.Clear();
  EXPECT_NE(dynamic_cast<TMarkedRow*>(&grid.GetRow(256)), nullptr);
  EXPECT_NE(dynamic_cast<TMarkedStyle*>(&grid.GetDefaultStyle()), nullptr);

  // Written: the extra root attribute and section; the unsaved column is
  // left out of a document written without "all".
  grid.SetSize(TPoint{3, 2});
  Put(grid, TRect{1, 1, 1, 1}, "a");
  Put(grid, TRect{3, 2, 3, 2}, "c");
  // Column 2 is marked unsaved, so the 3-column grid is written with to_col="2" and cell 3,2 is
  // read back in column 2.
  grid.unsavedCol = 2;
  const std::string text = SavedText(grid, TRect{1, 1, 3, 2}, false);
  EXPECT_NE(text.find(" probe=\"yes\""), std::string::npos) << text;
  EXPECT_NE(text.find(" to_col=\"2\""), std::string::npos) << text;
  // The probe's section comes after the zones, just before the closing tag, with CRLF line ends.
  EXPECT_NE(text.find("</zones>\r\n<probe/>\r\n</fastgrid>"), std::string::npos) << text;

  // Read back through the grid's own reader.
  TProbeGrid copy;
  copy.Take();
  copy.LoadFromXMLString(text);
  EXPECT_EQ(copy.GetSize(), (TPoint{2, 2}));
  EXPECT_EQ(copy.RangeAt(TPoint{2, 2})->GetText(), "c");
  const std::vector<std::string> calls = copy.Take();
  for (const char* expected : {"root attr yes", "extra probe", "after load 2x2"})
    EXPECT_NE(std::find(calls.begin(), calls.end(), expected), calls.end()) << expected;
  // GetXMLSource holds the text that was loaded.
  EXPECT_EQ(copy.GetXMLSource(), text);
}

TEST_F(FastGridTest, EditingIsAllowedUnlessReadOnly) {
  TFastGrid grid;
  EXPECT_TRUE(grid.CanEditCell(TPoint{1, 1}));
  grid.ReadOnly = true;
  EXPECT_FALSE(grid.CanEditCell(TPoint{1, 1}));
}

TEST_F(FastGridTest, SelectingWholeRowsListsTheColumnBreaksOfThoseRows) {
  TFastGrid grid;
  TFakeViewport viewport;
  grid.SetViewport(&viewport);
  // Rows 2 to 4 hold the first two ranges; the third, in row 8, falls outside the selection.
  Put(grid, TRect{1, 2, 3, 2});
  Put(grid, TRect{5, 3, 6, 4});
  Put(grid, TRect{10, 8, 10, 8});
  std::vector<std::string> fired;
  grid.OnSelectionChanged = [&](TFastGrid&, const TRect& selection, TPoint cell) {
    fired.push_back(std::to_string(selection.Top) + "-" + std::to_string(selection.Bottom) + " at " +
                    std::to_string(cell.X) + "," + std::to_string(cell.Y));
  };
  viewport.TakeRepaints();

  grid.SelectionChanged(TRect{1, 2, 32, 4}, TPoint{1, 2});
  ASSERT_NE(grid.GetColBreakList(), nullptr);
  // Each range gives its Left - 1 and its Right: 1..3 gives 0 and 3, and 5..6 gives 4 and 6.
  EXPECT_EQ(grid.GetColBreakList()->Values(), (std::vector<int>{0, 3, 4, 6}));
  // The column headers show them.
  EXPECT_EQ(viewport.TakeRepaints(), (std::vector<std::string>{"0,0,800,20"}));

  // Not starting at column 1, this is no whole-row selection: the list is dropped and the headers
  // are repainted once.
  grid.SelectionChanged(TRect{2, 2, 32, 4}, TPoint{2, 2});
  EXPECT_EQ(grid.GetColBreakList(), nullptr);
  EXPECT_EQ(viewport.TakeRepaints().size(), 1u);
  grid.SelectionChanged(TRect{2, 2, 3, 4}, TPoint{2, 2});
  // With no list before or after, the headers are not repainted.
  EXPECT_TRUE(viewport.TakeRepaints().empty());
  // The handler runs on every call, whether or not the breaks changed.
  EXPECT_EQ(fired, (std::vector<std::string>{"2-4 at 1,2", "2-4 at 2,2", "2-4 at 2,2"}));

  TSortedList all;
  grid.GetColBreaks(all);
  // GetColBreaks takes every row, so the range in row 8 adds 9 and 10.
  EXPECT_EQ(all.Values(), (std::vector<int>{0, 3, 4, 6, 9, 10}));
}

TEST_F(FastGridTest, ZonesDoNotOverlap) {
  TFastGrid grid;
  grid.AddZone(TRect{2, 2, 4, 4});
  grid.AddZone(TRect{4, 4, 6, 6});  // shares a corner cell
  grid.AddZone(TRect{5, 1, 6, 3});
  // A zone sharing any cell with an earlier one is dropped; the third touches neither of the
  // others.
  EXPECT_EQ(grid.GetZones(), (std::vector<TRect>{{2, 2, 4, 4}, {5, 1, 6, 3}}));
}

TEST_F(FastGridTest, AutomaticPageBreaks) {
  TProbeGrid grid;
  const auto breaks = [&] {
    std::vector<int> rows;
    for (int row = 1; row <= grid.GetMaxRow(); ++row)
      if (grid.GetRow(row).PageBreak != pbNone) rows.push_back(row * 10 + grid.GetRow(row).PageBreak);
    return rows;
  };
  grid.SetMaxRow(100);
  // 43 rows: 1032 + 10 < 1047; the 44th does not fit.
  EXPECT_EQ(breaks(), (std::vector<int>{441, 871}));

  // A merged range moves to the next page whole.
  Put(grid, TRect{1, 43, 1, 45});
  grid.UpdatePageBreaks(0);
  // Row 43 now starts page 2; 43 rows on from it gives 86.
  EXPECT_EQ(breaks(), (std::vector<int>{431, 861}));

  // A manual break restarts the page; a hidden row takes no room.
  grid.GetRow(10).PageBreak = pbManual;
  grid.GetRow(20).VisibleText = "0";
  grid.UpdatePageBreaks(0);
  // From the manual break at 10, rows 10 to 53 are 44 rows but hidden row 20 takes no room, so row
  // 54 breaks; 43 more give 97.
  EXPECT_EQ(breaks(), (std::vector<int>{102, 541, 971}));

  // Rows repeated on every page take their room on each page.
  grid.GetRow(10).PageBreak = pbNone;
  static_cast<TMarkedRow&>(grid.GetRow(1)).printHeaderKind = 1;
  static_cast<TMarkedRow&>(grid.GetRow(2)).printHeaderKind = 1;
  grid.UpdatePageBreaks(0);
  // The first page still breaks at the merged range on 43; later pages lose two rows to the
  // repeated headers, so 41 fit and the next break is 43 + 41 = 84.
  EXPECT_EQ(breaks(), (std::vector<int>{431, 841}));

  // The print height of rows is the derived grid's.
  static_cast<TMarkedRow&>(grid.GetRow(1)).printHeaderKind = 0;
  static_cast<TMarkedRow&>(grid.GetRow(2)).printHeaderKind = 0;
  grid.printRowHeight = 100;
  grid.UpdatePageBreaks(0);
  // At 100 pixels a row, 10 rows take 1000 + 10 < 1047 and row 11 starts the next page.
  EXPECT_EQ(breaks().front(), 111);

  // Nothing while printing or without a page height.
  grid.printRowHeight = 0;
  grid.SetPrinting(true);
  grid.UpdatePageBreaks(0);
  // The 111 left from before shows the call changed nothing.
  EXPECT_EQ(breaks().front(), 111);
  grid.SetPrinting(false);
  grid.SetPageHeight(0);
  grid.printRowHeight = 500;
  grid.UpdatePageBreaks(0);
  EXPECT_EQ(breaks().front(), 111);
}

TEST_F(FastGridTest, EscapeXMLTextEscapesTheAmpersandFirst) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"plain", "plain"},
      {"a&amp;b", "a&amp;amp;b"},
      {"<'\">", "&lt;&apos;&quot;&gt;"},
      {"1\xC2\xA0" "000", "1&#160;000"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeXMLText(c.text), c.escaped) << c.text;
}

TEST_F(FastGridTest, DestroysGroupsSharedAreasAndDerivedParts) {
  auto grid = std::make_unique<TProbeGrid>();
  TFastRange* area = Put(*grid, TRect{1, 1, 2, 2}, "area");
  // With an area given, the new range points at area, so area is shared when the grid is freed.
  TFastRange* sharer = grid->CreateRange(TRect{5, 5, 5, 5}, area);
  EXPECT_EQ(sharer->Area, area);
  grid->CreateGroup(TRect{0, 0, 50, 500});
  // A group wider and taller than the grid has its Area clipped to 1,1,32,256.
  EXPECT_EQ(grid->GetGroups().front()->Area, (TRect{1, 1, 32, 256}));
  // The test holds if freeing a grid with a sharing range, a group and TProbeGrid's own parts
  // completes.
  grid.reset();
}

}  // namespace
}  // namespace tarq
