#include "grid/range.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakecellhost.h"
#include "fakerangehost.h"
#include "grid/area.h"
#include "grid/loadparts.h"
#include "grid/style.h"

namespace tarq {
namespace {

using Rows = std::vector<int>;
using Log = std::vector<std::string>;

// A grid of 10 rows and 5 columns of 64 pixels.
class RangeTest : public ::testing::Test {
 protected:
  TFakeRangeHost grid{10, {64, 64, 64, 64, 64}};
};

TEST_F(RangeTest, AMergedRangeIsListedOnceInEveryRowItCovers) {
  auto* range = new TARange(grid, TRect{2, 2, 3, 4});
  EXPECT_EQ(grid.RowsListing(range), (Rows{2, 3, 4}));
  range->SetRect(TRect{2, 3, 3, 3});
  EXPECT_EQ(grid.RowsListing(range), (Rows{3}));
  delete range;
  EXPECT_EQ(grid.RowsListing(range), Rows{});
}

TEST_F(RangeTest, RowListsKeepColumnOrderAsRangesJoinAndLeave) {
  auto* before = new TARange(grid, TRect{3, 1, 3, 3});
  auto* merged = new TARange(grid, TRect{1, 1, 1, 1});
  auto* after = new TARange(grid, TRect{4, 1, 4, 1});
  merged->SetRect(TRect{1, 1, 2, 3});
  // A range put back by undo, made anew, takes its old place: lists (and
  // saved documents) come back as they were.
  EXPECT_EQ(grid.RowAt(1)->Ranges, (std::vector<TFastRangeBase*>{merged, before, after}));
  EXPECT_EQ(grid.RowAt(2)->Ranges, (std::vector<TFastRangeBase*>{merged, before}));
  EXPECT_EQ(grid.RowAt(3)->Ranges, (std::vector<TFastRangeBase*>{merged, before}));

  // Splitting back to the top-left cell; the cells set free get ranges of
  // their own, as the grid's split makes them.
  merged->SetRect(TRect{1, 1, 1, 1});
  auto* freed = new TARange(grid, TRect{1, 2, 1, 2});
  EXPECT_EQ(grid.RowAt(1)->Ranges, (std::vector<TFastRangeBase*>{merged, before, after}));
  EXPECT_EQ(grid.RowAt(2)->Ranges, (std::vector<TFastRangeBase*>{freed, before}));
  EXPECT_EQ(grid.RowAt(3)->Ranges, (std::vector<TFastRangeBase*>{before}));
  EXPECT_EQ(grid.FindRange(TPoint{1, 2}, true), freed);
}

TEST_F(RangeTest, RangesOverTheGridsEdgesAreListedInTheRowsThatExist) {
  auto* lower = new TARange(grid, TRect{1, 9, 2, 12});
  auto* upper = new TARange(grid, TRect{3, 0, 3, 1});
  EXPECT_EQ(grid.RowsListing(lower), (Rows{9, 10}));
  EXPECT_EQ(grid.RowsListing(upper), (Rows{1}));
  EXPECT_EQ(lower->Rect, (TRect{1, 9, 2, 12}));

  // Moving across the edge, in and out.
  lower->SetRect(TRect{1, 8, 2, 9});
  EXPECT_EQ(grid.RowsListing(lower), (Rows{8, 9}));
  lower->SetRect(TRect{1, 10, 2, 11});
  EXPECT_EQ(grid.RowsListing(lower), (Rows{10}));

  // A row the grid gains later is joined once the range is moved again.
  grid.AppendRow();
  lower->SetRect(TRect{1, 10, 2, 11});
  EXPECT_EQ(grid.RowsListing(lower), (Rows{10, 11}));
  delete upper;
  EXPECT_EQ(grid.RowAt(1)->Ranges.size(), 0u);
}

TEST_F(RangeTest, AOneCellRangeGoesWithItsRow) {
  auto* cell = new TARange(grid, TRect{2, 5, 2, 5});
  cell->SetText("x");
  auto* neighbour = new TARange(grid, TRect{1, 6, 1, 6});
  grid.DeleteRow(5);
  // The next row moved up and still lists only its own range.
  EXPECT_EQ(grid.RowAt(5)->Ranges, (std::vector<TFastRangeBase*>{neighbour}));
  EXPECT_EQ(grid.FindRange(TPoint{1, 5}, true), neighbour);
  for (TFastRow* row : grid.rows) EXPECT_EQ(row->Ranges.size(), row->Index == 5 ? 1u : 0u);
}

TEST_F(RangeTest, SetTextTurnsALeadingNoBreakSpaceIntoABlankAndLogsOnlyChanges) {
  struct TCase {
    const char* typed;
    const char* stored;
  };
  const TCase cases[] = {
      {"\xC2\xA0" "5", " 5"},
      {"\xC2\xA0\xC2\xA0x", " \xC2\xA0x"},
      {"a\xC2\xA0" "b", "a\xC2\xA0" "b"},
      {"", ""},
  };
  for (const TCase& c : cases) {
    TARange cell(grid, TRect{1, 1, 1, 1});
    grid.TakeLog();
    cell.SetText(c.typed);
    EXPECT_EQ(cell.GetText(), c.stored) << c.typed;
    EXPECT_EQ(grid.TakeLog().size(), std::string(c.stored).empty() ? 0u : 2u) << c.typed;
    // The same text again, typed either way, changes nothing.
    cell.SetText(c.typed);
    cell.SetText(c.stored);
    EXPECT_EQ(grid.TakeLog(), Log{}) << c.typed;
  }
}

TEST_F(RangeTest, ANewValueIsLoggedBeforeItIsStoredAndThenRepainted) {
  auto* cell = new TARange(grid, TRect{2, 3, 3, 4});
  cell->SetText("old");
  grid.TakeLog();
  cell->SetText("new");
  EXPECT_EQ(grid.TakeLog(), (Log{"RC 2,3,3,4 font style 0", "invalidate 2,3,3,4"}));
  EXPECT_EQ(cell->GetDisplayText(), "new");

  cell->Clear();
  EXPECT_TRUE(cell->IsEmpty());
  EXPECT_EQ(grid.TakeLog().size(), 2u);
  // Clearing an empty range logs nothing.
  cell->Clear();
  EXPECT_EQ(grid.TakeLog(), Log{});
}

TEST_F(RangeTest, RepaintsOnlyOutsideUpdatesAndWhenTheTopLeftCellShowsInFull) {
  struct TCase {
    bool updating;
    bool inFullBands;
    bool repainted;
  };
  for (const TCase& c : {TCase{false, true, true}, TCase{true, true, false}, TCase{false, false, false}}) {
    TARange cell(grid, TRect{1, 1, 2, 2});
    grid.updating = c.updating;
    grid.inFullBands = c.inFullBands;
    cell.SetText("v");
    Log expected{"RC 1,1,2,2 font style 0"};
    if (c.repainted) expected.push_back("invalidate 1,1,2,2");
    EXPECT_EQ(grid.TakeLog(), expected);
  }
}

TEST_F(RangeTest, ANewAreaUsesTheDefaultStyleUntilItsOwnStyleIsAsked) {
  TARange cell(grid, TRect{1, 1, 1, 1});
  TFastStyle* defaultStyle = &grid.GetDefaultStyle();
  EXPECT_EQ(cell.Area, &cell);
  EXPECT_EQ(cell.Look.InUse(), defaultStyle);
  EXPECT_EQ(cell.Look.Base(), defaultStyle);
  EXPECT_EQ(&cell.GetStyle(), defaultStyle);

  TFastStyle* own = cell.GetOwnStyle();
  EXPECT_NE(own, defaultStyle);
  EXPECT_FALSE(own->Shared);
  EXPECT_TRUE(own->SameAs(defaultStyle, 100));
  EXPECT_EQ(cell.GetOwnStyle(), own);
  EXPECT_EQ(cell.Look.Base(), defaultStyle);
  // Asking for it changed nothing that is saved.
  EXPECT_EQ(grid.TakeLog(), Log{});
}

TEST_F(RangeTest, ChangingAFontTwiceFindsTheLookInTheGridsListEachTime) {
  TARange cell(grid, TRect{2, 2, 2, 2});
  TFastStyle* first = cell.GetOwnStyle();
  first->Font.SetStyle(fsBold);
  // The record keeps the look before the change; the new look joined the
  // list as it was, so the cell uses a shared style again.
  EXPECT_EQ(grid.TakeLog(), (Log{"RC 2,2,2,2 font style 0", "invalidate 2,2,2,2"}));
  ASSERT_EQ(grid.styles.Count(), 2);
  EXPECT_EQ(grid.styles[1], first);
  EXPECT_TRUE(first->Shared);
  EXPECT_EQ(cell.Look.InUse(), first);
  EXPECT_EQ(cell.Look.Base(), first);

  // Back to the default look: a new private copy, whose base is item 0.
  TFastStyle* second = cell.GetOwnStyle();
  EXPECT_NE(second, first);
  EXPECT_TRUE(first->Font.Style() == fsBold);
  second->Font.SetStyle(0);
  EXPECT_EQ(grid.TakeLog(), (Log{"RC 2,2,2,2 font style 1", "invalidate 2,2,2,2"}));
  EXPECT_EQ(grid.styles.Count(), 2);
  EXPECT_EQ(cell.Look.Base(), &grid.GetDefaultStyle());
  EXPECT_EQ(cell.Look.InUse(), second);
  EXPECT_FALSE(second->Shared);

  // The list's item no longer reports to the cell.
  grid.styles[1]->Changed();
  EXPECT_EQ(grid.TakeLog(), Log{});
}

TEST_F(RangeTest, CellsGivenTheSameLookShareOneListedStyle) {
  TARange a(grid, TRect{1, 1, 1, 1});
  TARange b(grid, TRect{2, 1, 2, 1});
  a.GetOwnStyle()->SetBorder(sdTop, 2);
  b.GetOwnStyle()->SetBorder(sdTop, 2);
  EXPECT_EQ(grid.styles.Count(), 2);
  EXPECT_EQ(a.Look.Base(), grid.styles[1]);
  EXPECT_EQ(b.Look.Base(), grid.styles[1]);
  EXPECT_TRUE(b.GetStyle().SameAs(&a.GetStyle(), 100));
}

TEST_F(RangeTest, ChangesCopiedInWithoutNoticeLeaveTheBaseStyle) {
  TARange cell(grid, TRect{1, 1, 1, 1});
  TFastStyle look;
  look.BgColor = 0x00FF00;
  cell.GetOwnStyle()->AssignDiff(look, nullptr);
  EXPECT_EQ(cell.GetBgColor(), 0x00FF00u);
  EXPECT_EQ(cell.Look.Base(), &grid.GetDefaultStyle());
  EXPECT_EQ(grid.styles.Count(), 1);
  EXPECT_EQ(grid.TakeLog(), Log{});
}

TEST_F(RangeTest, AssignCopiesValueLevelsAndLook) {
  TARange shared(grid, TRect{1, 1, 1, 1});
  shared.GetOwnStyle()->SetHAlign(3);  // joins the list
  shared.SetText("s");
  shared.SetLevel(2);
  shared.SetViewLevel(1);
  TARange own(grid, TRect{2, 1, 2, 1});
  own.GetOwnStyle();
  own.Look.InUse()->BgColor = 0x123456;  // private, unnoticed

  TARange target(grid, TRect{3, 1, 3, 1});
  grid.TakeLog();
  target.Assign(shared);
  EXPECT_EQ(target.GetText(), "s");
  EXPECT_EQ(target.Look.InUse(), shared.Look.InUse());
  EXPECT_EQ(target.Look.Base(), shared.Look.InUse());
  EXPECT_EQ(target.GetLevel(), 2);
  EXPECT_EQ(target.GetViewLevel(), 1);

  target.Assign(own);
  EXPECT_NE(target.Look.InUse(), own.Look.InUse());
  EXPECT_FALSE(target.Look.InUse()->Shared);
  EXPECT_EQ(target.GetBgColor(), 0x123456u);
  EXPECT_EQ(target.Look.Base(), shared.Look.InUse());
  EXPECT_EQ(target.GetText(), "");
  EXPECT_EQ(target.GetLevel(), 0);

  target.Assign(target);
  EXPECT_EQ(target.GetBgColor(), 0x123456u);
  // Assigning is not an edit: nothing logged, nothing repainted.
  EXPECT_EQ(grid.TakeLog(), Log{});
}

TEST_F(RangeTest, ASharedStyleGivenToTheCellIsTheBaseItsChangesAreComparedWith) {
  TARange cell(grid, TRect{1, 1, 1, 1});
  cell.GetOwnStyle()->SetWordWrap(true);
  auto* loaded = new TFastStyle;
  loaded->Font.SetStyle(fsBold);
  loaded->Shared = true;
  ASSERT_EQ(grid.styles.AddUniqueStyle(loaded, false), 2);
  grid.TakeLog();
  // Given as a load gives it: the record of the next change keeps it.
  cell.SetStyle(loaded);
  EXPECT_EQ(&cell.GetStyle(), loaded);
  EXPECT_EQ(cell.Look.Base(), loaded);
  cell.GetOwnStyle()->SetHAlign(2);
  EXPECT_EQ(grid.TakeLog(), (Log{"RC 1,1,1,1 font style 1", "invalidate 1,1,1,1"}));
  // Back to the default look is a change of its own.
  cell.SetStyle(loaded);
  cell.GetOwnStyle()->Font.SetStyle(0);
  EXPECT_EQ(grid.TakeLog(), (Log{"RC 1,1,1,1 font style 1", "invalidate 1,1,1,1"}));
  EXPECT_EQ(cell.Look.Base(), &grid.GetDefaultStyle());
  // A private style handed over belongs to the cell, which frees it; the
  // base stays.
  cell.SetStyle(cell.CreateStyle(loaded));
  EXPECT_FALSE(cell.GetStyle().Shared);
  EXPECT_EQ(cell.GetStyle().Font.Style(), fsBold);
  EXPECT_EQ(cell.Look.Base(), &grid.GetDefaultStyle());
}

TEST_F(RangeTest, SharingRangesUseTheAreaForLookAndLevelsButKeepTheirValue) {
  auto* source = new TARange(grid, TRect{1, 1, 1, 1});
  source->SetText("source");
  source->SetLevel(3);
  auto* copy = new TFastRange(*source, TRect{1, 2, 1, 2});
  EXPECT_EQ(source->RefCount, 1);
  EXPECT_EQ(copy->Area, source);
  EXPECT_EQ(copy->GetGrid(), &grid);
  EXPECT_EQ(copy->GetText(), "");
  EXPECT_EQ(copy->GetLevel(), 3);
  EXPECT_TRUE(copy->HasLevel());

  // The copy's setters of area state do nothing; its own style is the area's.
  copy->SetLevel(1);
  copy->SetViewLevel(1);
  EXPECT_EQ(source->GetLevel(), 3);
  EXPECT_EQ(source->GetViewLevel(), 0);
  copy->GetOwnStyle()->SetHAlign(2);
  EXPECT_EQ(source->GetStyle().HAlign, 2);
  EXPECT_EQ(&copy->GetStyle(), &source->GetStyle());

  copy->SetText("copy");
  EXPECT_EQ(source->GetText(), "source");
  delete copy;
  EXPECT_EQ(source->RefCount, 0);
  EXPECT_EQ(grid.RowsListing(source), (Rows{1}));
}

TEST_F(RangeTest, AnAreaOutlivesItsCellWhileCopiesShareIt) {
  auto* source = new TARange(grid, TRect{1, 3, 1, 3});
  source->GetOwnStyle()->Font.SetStyle(fsItalic);
  source->GetOwnStyle()->BgColor = 0xABCDEF;  // a private look, unnoticed
  source->SetLevel(2);
  auto* copy1 = new TFastRange(*source, TRect{1, 4, 1, 4});
  auto* copy2 = new TFastRange(*source, TRect{2, 4, 2, 4});

  // Removing the row removes the source's cell.
  grid.DeleteRow(3);
  EXPECT_EQ(grid.RowAt(3)->Ranges, (std::vector<TFastRangeBase*>{copy1, copy2}));
  ASSERT_NE(copy1->Area, nullptr);
  EXPECT_EQ(copy1->Area, copy2->Area);
  EXPECT_EQ(copy1->GetStyle().BgColor, 0xABCDEFu);
  EXPECT_EQ(copy1->GetStyle().Font.Style(), fsItalic);
  EXPECT_EQ(copy2->GetLevel(), 2);
  // The area left every row.
  EXPECT_EQ(grid.RowsListing(copy1->Area), Rows{});

  // Its look can still change; no cell of its own is logged or repainted.
  grid.TakeLog();
  copy1->GetOwnStyle()->SetHAlign(3);
  EXPECT_EQ(copy2->GetAlignment(), 3);
  EXPECT_EQ(grid.TakeLog(), Log{});
  delete copy1;
  delete copy2;
}

// Ranges that count how many of them live.
int g_liveRanges = 0;
struct TCountedArea : TARange {
  TCountedArea(IFastRangeHost& grid, const TRect& rect) : TARange(grid, rect) { ++g_liveRanges; }
  ~TCountedArea() override { --g_liveRanges; }
};
struct TCountedCopy : TFastRange {
  TCountedCopy(TFastRange& source, const TRect& rect) : TFastRange(source, rect) { ++g_liveRanges; }
  ~TCountedCopy() override { --g_liveRanges; }
};

TEST(RangeLifetimeTest, AGridFreesCopiesAndAreasInEitherOrder) {
  {
    // The grid frees its rows from the last: an area in row 8 goes before
    // its copy in row 2, a copy in row 5 before its area in row 1.
    TFakeRangeHost grid(10, {64, 64, 64});
    auto* areaFirst = new TCountedArea(grid, TRect{1, 8, 1, 8});
    new TCountedCopy(*areaFirst, TRect{2, 2, 2, 2});
    auto* copyFirst = new TCountedArea(grid, TRect{1, 1, 1, 1});
    new TCountedCopy(*copyFirst, TRect{1, 5, 1, 5});
    copyFirst->GetOwnStyle();
    // A detached area, kept only by its copy, until the grid's end.
    auto* orphaned = new TCountedArea(grid, TRect{3, 3, 3, 3});
    new TCountedCopy(*orphaned, TRect{3, 6, 3, 6});
    grid.DeleteRow(3);
    EXPECT_EQ(g_liveRanges, 5);
  }
  EXPECT_EQ(g_liveRanges, 0);
}

TEST(RangeLifetimeTest, ADetachedAreaGoesWithItsLastCopy) {
  TFakeRangeHost grid(4, {64});
  auto* area = new TARange(grid, TRect{1, 1, 1, 1});
  auto* copy1 = new TCountedCopy(*area, TRect{1, 2, 1, 2});
  auto* copy2 = new TCountedCopy(*area, TRect{1, 3, 1, 3});
  grid.DeleteRow(1);
  auto* detached = static_cast<TARange*>(copy1->Area);
  EXPECT_EQ(detached->RefCount, 2);
  delete copy1;
  EXPECT_EQ(detached->RefCount, 1);
  EXPECT_EQ(copy2->Area, detached);
  delete copy2;
  EXPECT_EQ(g_liveRanges, 0);
}

TEST_F(RangeTest, WritesAndReadsItsCellAttributes) {
  struct TCase {
    TRect rect;
    int tag;
    int level;
    int viewLevel;
    const char* attrs;
  };
  const TCase cases[] = {
      {{2, 2, 2, 2}, 0, 0, 0, ""},
      {{2, 2, 3, 4}, 4, 1, 1, " rowspan=\"3\" colspan=\"2\" style=\"4\" level=\"1\""},
      {{2, 2, 2, 3}, 0, 0, 2, " rowspan=\"2\" view_level=\"2\""},
      {{2, 2, 4, 2}, 0, -1, 0, " colspan=\"3\" level=\"-1\" view_level=\"0\""},
  };
  for (const TCase& c : cases) {
    TARange cell(grid, c.rect);
    cell.SetText("a<b");
    cell.Tag = c.tag;
    cell.SetLevel(c.level);
    cell.SetViewLevel(c.viewLevel);
    std::string attrs = "old";
    std::string text;
    cell.WriteXMLAttrs(attrs, text, 1, 1);
    EXPECT_EQ(attrs, c.attrs);
    EXPECT_EQ(text, "a<b");

    TARange read(grid, TRect{1, 1, 1, 1});
    grid.TakeLog();
    read.ReadXMLAttrs(TMapAttrs(attrs), TPoint{1, 1}, gpAll);
    EXPECT_EQ(read.GetLevel(), c.level) << c.attrs;
    EXPECT_EQ(read.GetViewLevel(), c.viewLevel) << c.attrs;
    // The view level is set as a change, logged when it differs.
    EXPECT_EQ(grid.TakeLog().size(), c.viewLevel != 0 ? 2u : 0u) << c.attrs;
  }
}

TEST_F(RangeTest, ChangeViewLevelLogsAndRepaintsOnlyAChange) {
  TARange cell(grid, TRect{1, 2, 1, 2});
  cell.ChangeViewLevel(0);
  EXPECT_EQ(grid.TakeLog(), Log{});
  cell.ChangeViewLevel(2);
  EXPECT_EQ(cell.GetViewLevel(), 2);
  EXPECT_EQ(grid.TakeLog(), (Log{"RC 1,2,1,2 font style 0", "invalidate 1,2,1,2"}));
}

TEST_F(RangeTest, HasPrintContentForABackgroundABorderOrAValue) {
  struct TCase {
    const char* name;
    TColor background;
    uint8_t border;
    const char* value;
    bool printed;
  };
  const TCase cases[] = {
      {"nothing", clNoBackground, 0, "", false},
      {"blanks", clNoBackground, 0, " \t ", false},
      {"background", 0xFFFFFF, 0, "", true},
      {"border", clNoBackground, 1, "", true},
      {"value", clNoBackground, 0, " x ", true},
  };
  for (const TCase& c : cases) {
    TARange cell(grid, TRect{1, 1, 1, 1});
    cell.GetOwnStyle()->BgColor = c.background;
    cell.GetOwnStyle()->Borders[sdBottom] = c.border;
    cell.SetText(c.value);
    EXPECT_EQ(cell.HasPrintContent(), c.printed) << c.name;
  }
}

TEST_F(RangeTest, EditorsSeeTheRangeThroughItsInterface) {
  TARange cell(grid, TRect{2, 3, 3, 3});
  cell.GetOwnStyle()->SetHAlign(2);
  cell.GetOwnStyle()->Font.SetName("Arial");
  IFastRange& editorView = cell;
  editorView.SetText("typed");
  EXPECT_EQ(editorView.GetText(), "typed");
  EXPECT_EQ(editorView.GetDisplayText(), "typed");
  EXPECT_EQ(editorView.GetAlignment(), 2);
  EXPECT_EQ(editorView.GetFont().Name(), "Arial");
  EXPECT_EQ(editorView.GetEditorRect(), (TPixelRect{64, 48, 192, 72}));
}

}  // namespace
}  // namespace tarq
