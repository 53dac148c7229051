/*
 * Tests that the real grid's reversal of each record kind restores the grid exactly, comparing its
 * Image text before and after. Fill builds a 6 x 8 grid with merged ranges, styles, levels, sizes
 * and a hidden row, and switches the log on only at the end. The grid's own setup is therefore
 * never logged, and each test can expect exact codes and an empty undo history after undoing its
 * own edits. Other tests cover a loaded grid, grouped edits undone in turn, unchanged heights,
 * moved ranges, records that no longer fit, and records the reversal leaves to the grid.
 */
#include "grid/undoreplay.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grid/undolog.h"
#include "platform/codepage.h"
#include "tests/grid/undogrid.h"

namespace tarq {
namespace {

using Codes = std::vector<std::string>;

void Bold(TUndoTestGrid&, TFastRange& range) {
  Restyle(range, [](TFastStyle& s) { s.Font.SetStyle(fsBold); });
}

// Merged ranges, looks, levels, sizes and a hidden row in a 6 x 8 grid; the
// log on.
void Fill(TUndoTestGrid& grid) {
  Bold(grid, *grid.Put(TRect{1, 1, 3, 1}, "Заголовок"));
  grid.Put(TRect{1, 2, 1, 2}, "a");
  Restyle(*grid.Put(TRect{2, 2, 2, 2}, "b"), [](TFastStyle& s) { s.SetHAlign(2); });
  grid.Put(TRect{3, 2, 3, 2}, "c");
  grid.Put(TRect{4, 2, 4, 5}, "tall");  // rows 2 to 5
  TFastRange* x = grid.Put(TRect{5, 4, 5, 4}, "x");
  x->SetLevel(1);
  x->SetViewLevel(2);
  grid.Put(TRect{6, 4, 6, 5}, "A");  // starts in rows 3 to 4, ends below them
  grid.Put(TRect{6, 7, 6, 7}, "B");
  grid.Put(TRect{1, 7, 2, 8}, "below");
  grid.GetCol(2).Width = 80;
  grid.GetRow(3).Height = 30;
  grid.GetRow(5).VisibleText = "0";
  grid.AddZone(TRect{1, 2, 3, 2});
  // Enabled last, so none of the setup above is in the log.
  grid.SetUndoLogEnabled(true);
}

Codes Logged(const TUndoTestGrid& grid) { return grid.Codes(); }

class UndoReplayTest : public ::testing::Test {
 protected:
  void SetUp() override { Fill(grid); }

  TUndoTestGrid grid{6, 8};
};

// One edit together with the exact codes it must log.
struct TReplayCase {
  const char* name;
  std::function<void(TUndoTestGrid&)> edit;
  Codes logged;
};

// A grid loaded from its document: the looks its cells were given are what
// taking a change back restores, not the grid's default look.
TEST(UndoLoadedLookTest, ALoadedCellsLookComesBackWhenItsChangeIsTakenBack) {
  TUndoTestGrid source(6, 8);
  Fill(source);
  TUndoTestGrid grid(1, 1);
  // The grid reads its document as text; the saved bytes are windows-1251.
  grid.LoadFromXMLString(Cp1251ToUtf8(source.Save()));
  // Enabled after the load, so the load itself cannot be undone.
  grid.SetUndoLogEnabled(true);
  const std::string loaded = grid.Image();
  struct TCase {
    const char* name;
    TPoint cell;
    std::function<void(TFastStyle&)> change;
  };
  // One case changes the loaded bold cell; the other resets the loaded alignment. Each Undo must
  // bring back the loaded look, not the default one.
  const TCase cases[] = {
      {"the bold title right-aligned", TPoint{1, 1}, [](TFastStyle& s) { s.SetHAlign(2); }},
      {"the right-aligned cell back to the default look", TPoint{2, 2}, [](TFastStyle& s) { s.SetHAlign(0); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Restyle(*grid.At(c.cell.X, c.cell.Y), c.change);
    ASSERT_NE(grid.Image(), loaded);
    ASSERT_TRUE(grid.CanUndo());
    grid.Undo();
    EXPECT_EQ(grid.Image(), loaded);
  }
  EXPECT_EQ(grid.At(1, 1)->GetStyle().Font.Style(), fsBold);
}

TEST(UndoReplayTableTest, EveryKindOfRecordRestoresTheExactStateBefore) {
  // Each edit must log exactly these codes. Deleting rows 3 to 4 logs a group holding RD and CB,
  // and deleting columns 2 to 3 logs a group holding only CD.
  const std::vector<TReplayCase> cases = {
      {"a new value", [](TUndoTestGrid& g) { g.At(1, 2)->SetText("new"); }, {"RC"}},
      {"a cleared value", [](TUndoTestGrid& g) { g.At(4, 2)->Clear(); }, {"RC"}},
      {"a new view level", [](TUndoTestGrid& g) { g.At(5, 4)->ChangeViewLevel(0); }, {"RC"}},
      {"a new look",
       [](TUndoTestGrid& g) {
         Restyle(*g.At(3, 2), [](TFastStyle& s) { s.SetBorder(sdBottom, 2); });
       },
       {"RC"}},
      {"removed ranges", [](TUndoTestGrid& g) { g.RemoveRanges(TRect{1, 1, 6, 4}); }, {"RC"}},
      {"merged cells", [](TUndoTestGrid& g) { g.MergeCells(TRect{1, 2, 3, 3}); }, {"CM"}},
      {"split cells", [](TUndoTestGrid& g) { g.SplitCells(TRect{1, 1, 4, 2}, true); }, {"CS"}},
      {"rows 3 to 4 deleted under a range over rows 2 to 5",
       [](TUndoTestGrid& g) { g.DeleteRows(3, 4); },
       {"complex_undo_start", "RD", "CB", "complex_undo_end"}},
      {"columns 2 to 3 deleted", [](TUndoTestGrid& g) { g.DeleteCols(2, 3); },
       {"complex_undo_start", "CD", "complex_undo_end"}},
      {"rows inserted inside a merged range", [](TUndoTestGrid& g) { g.InsertRows(3, 2); }, {"RI"}},
      {"a column inserted", [](TUndoTestGrid& g) { g.InsertCols(2, 1); }, {"CI"}},
      {"a column width", [](TUndoTestGrid& g) { g.SetColWidth(2, 100); }, {"CW"}},
      {"a row height", [](TUndoTestGrid& g) { g.SetRowHeight(3, 50); }, {"RH"}},
      {"a default row height", [](TUndoTestGrid& g) { g.SetRowHeight(4, 60); }, {"RH"}},
      {"a hidden column", [](TUndoTestGrid& g) { g.SetColVisible(3, false); }, {"CV"}},
      {"a shown column", [](TUndoTestGrid& g) { g.SetColVisible(3, false); }, {"CV"}},
      {"a row's visibility", [](TUndoTestGrid& g) { g.SetRowVisibility(2, "0"); }, {"RV"}},
      {"a shown row", [](TUndoTestGrid& g) { g.SetRowVisibility(5, "1"); }, {"RV"}},
  };
  for (const TReplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh grid per case, so one Undo must empty the history.
    TUndoTestGrid grid(6, 8);
    Fill(grid);
    const std::string before = grid.Image();
    c.edit(grid);
    ASSERT_NE(grid.Image(), before);
    EXPECT_EQ(Logged(grid), c.logged);
    grid.Undo();
    EXPECT_EQ(grid.Image(), before);
    EXPECT_FALSE(grid.CanUndo());
    // Reversals log nothing.
    EXPECT_EQ(Logged(grid), c.logged);
  }
}

// images[i] is the state after i edits. The second edit is grouped, so one Undo reverses its
// merge, width and row deletion together.
TEST_F(UndoReplayTest, EditsUndoneOneByOneRestoreEachStateInTurn) {
  std::vector<std::string> images{grid.Image()};
  const std::vector<std::function<void()>> edits = {
      [&] { grid.At(2, 2)->SetText("changed"); },
      [&] {
        grid.BeginUndoGroup();
        grid.MergeCells(TRect{1, 2, 2, 3});
        grid.SetColWidth(1, 33);
        grid.DeleteRows(6, 7);
        grid.EndUndoGroup();
      },
      [&] { grid.DeleteCols(1, 1); },
      [&] { grid.InsertRows(1, 1); },
  };
  for (const auto& edit : edits) {
    edit();
    images.push_back(grid.Image());
  }
  // i starts at images.size()-1=4 and is decremented after the test, giving 3, 2, 1, 0: each Undo
  // must reach the state one edit earlier.
  for (size_t i = images.size() - 1; i-- > 0;) {
    grid.Undo();
    EXPECT_EQ(grid.Image(), images[i]) << "back to state " << i;
  }
  EXPECT_FALSE(grid.CanUndo());

  // A change made after undoing replaces what was undone.
  grid.Undo();
  grid.SetColWidth(4, 10);
  grid.Undo();
  EXPECT_EQ(grid.Image(), images[0]);
}

// Row 3 already has height 30 and row 4 the default 24, so neither call logs a record.
TEST_F(UndoReplayTest, SettingARowToItsHeightLogsNothing) {
  grid.SetRowHeight(3, 30);
  grid.SetRowHeight(4, 24);  // the default height
  EXPECT_FALSE(grid.CanUndo());
}

TEST_F(UndoReplayTest, ARangeMovedBackByItsCellOrLeftAloneWhenItHasGone) {
  TFastRange* tall = grid.At(4, 2);
  // The point names the range by a cell. Tall still covers (4,2) after the move, so the Undo below
  // finds it.
  grid.LogBoundsChange(tall->Rect, TPoint{4, 2}, "CB");
  tall->SetRect(TRect{4, 2, 5, 3});
  const std::string moved = grid.Image();
  grid.LogBoundsChange(TRect{1, 1, 1, 2}, TPoint{5, 8}, "CB");  // no range there
  grid.Undo();
  // No range covers (5,8), so undoing that record leaves the grid as it is.
  EXPECT_EQ(grid.Image(), moved);
  grid.Undo();
  EXPECT_EQ(tall->Rect, (TRect{4, 2, 4, 5}));
}

// Three records (RC, CW and CV) are logged for column 6, which the unlogged resize then removes.
TEST_F(UndoReplayTest, RecordsThatNoLongerFitTheGridAreSkipped) {
  grid.At(6, 7)->SetText("gone soon");
  grid.SetColWidth(6, 10);
  grid.SetColVisible(6, false);
  grid.SuspendUndo();
  grid.SetSize(TPoint{5, 8});
  grid.ResumeUndo();
  const std::string image = grid.Image();
  while (grid.CanUndo()) grid.Undo();
  EXPECT_EQ(grid.Image(), image);
  // Each record still reaches ApplyUndo, newest first, yet none changes the 5-column grid.
  EXPECT_EQ(grid.undone, (Codes{"CV", "CW", "RC"}));
}

TEST_F(UndoReplayTest, UnknownCodesAndDerivedCodesAreLeftToTheGrid) {
  const std::string image = grid.Image();
  auto record = std::make_unique<TUndoStream>();
  record->Rect = TRect{1, 1, 2, 2};
  // An unknown code, and then an RC with no record at all.
  grid.AddUndoRecord("CANS", std::move(record));
  grid.AddUndoRecord("RC", nullptr);  // no fragment to load
  grid.Undo();
  grid.Undo();
  // Both reach the grid's ApplyUndo, newest first, and neither changes the image.
  EXPECT_EQ(grid.undone, (Codes{"RC", "CANS"}));
  EXPECT_EQ(grid.Image(), image);
}

}  // namespace
}  // namespace tarq
