#include "grid/undoreplay.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grid/undolog.h"
#include "testgrid.h"

namespace tarq {
namespace {

using Codes = std::vector<std::string>;

void Bold(TTestGrid& grid, TFastRange& range) {
  grid.Restyle(range, [](TFastStyle& s) { s.Font.SetStyle(fsBold); });
}

// Merged ranges, looks, levels, sizes and a hidden row in a 6 x 8 grid; the
// log on.
void Fill(TTestGrid& grid) {
  Bold(grid, *grid.Put(TRect{1, 1, 3, 1}, "Заголовок"));
  grid.Put(TRect{1, 2, 1, 2}, "a");
  grid.Restyle(*grid.Put(TRect{2, 2, 2, 2}, "b"), [](TFastStyle& s) { s.SetHAlign(2); });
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
  grid.zones = {TRect{1, 2, 3, 2}};
  grid.undo.UndoLogEnabled = true;
}

Codes Logged(const TTestGrid& grid) {
  Codes out;
  for (int i = 0; i < grid.undo.Count(); ++i) out.push_back(grid.undo.Entry(i).Code);
  return out;
}

class UndoReplayTest : public ::testing::Test {
 protected:
  void SetUp() override { Fill(grid); }

  TTestGrid grid{6, 8};
};

struct TEditCase {
  const char* name;
  std::function<void(TTestGrid&)> edit;
  Codes logged;
};

TEST(UndoReplayTableTest, EveryKindOfRecordRestoresTheExactStateBefore) {
  const std::vector<TEditCase> cases = {
      {"a new value", [](TTestGrid& g) { g.At(1, 2)->SetText("new"); }, {"RC"}},
      {"a cleared value", [](TTestGrid& g) { g.At(4, 2)->Clear(); }, {"RC"}},
      {"a new view level", [](TTestGrid& g) { g.At(5, 4)->ChangeViewLevel(0); }, {"RC"}},
      {"a new look",
       [](TTestGrid& g) {
         g.Restyle(*g.At(3, 2), [](TFastStyle& s) { s.SetBorder(sdBottom, 2); });
       },
       {"RC"}},
      {"removed ranges", [](TTestGrid& g) { g.RemoveRanges(TRect{1, 1, 6, 4}); }, {"RC"}},
      {"merged cells", [](TTestGrid& g) { g.MergeCells(TRect{1, 2, 3, 3}); }, {"CM"}},
      {"split cells", [](TTestGrid& g) { g.SplitCells(TRect{1, 1, 4, 2}, true); }, {"CS"}},
      {"rows 3 to 4 deleted under a range over rows 2 to 5",
       [](TTestGrid& g) { g.DeleteRows(3, 4); },
       {"complex_undo_start", "RD", "CB", "complex_undo_end"}},
      {"columns 2 to 3 deleted", [](TTestGrid& g) { g.DeleteCols(2, 3); },
       {"complex_undo_start", "CD", "complex_undo_end"}},
      {"rows inserted inside a merged range", [](TTestGrid& g) { g.InsertRows(3, 2); }, {"RI"}},
      {"a column inserted", [](TTestGrid& g) { g.InsertCols(2, 1); }, {"CI"}},
      {"a column width", [](TTestGrid& g) { g.SetColWidth(2, 100); }, {"CW"}},
      {"a row height", [](TTestGrid& g) { g.SetRowHeight(3, 50); }, {"RH"}},
      {"a default row height", [](TTestGrid& g) { g.SetRowHeight(4, 60); }, {"RH"}},
      {"a hidden column", [](TTestGrid& g) { g.SetColVisible(3, false); }, {"CV"}},
      {"a shown column", [](TTestGrid& g) { g.SetColVisible(3, false); }, {"CV"}},
      {"a row's visibility", [](TTestGrid& g) { g.SetRowVisibility(2, "0"); }, {"RV"}},
      {"a shown row", [](TTestGrid& g) { g.SetRowVisibility(5, "1"); }, {"RV"}},
  };
  for (const TEditCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTestGrid grid(6, 8);
    Fill(grid);
    const std::string before = grid.Image();
    c.edit(grid);
    ASSERT_NE(grid.Image(), before);
    EXPECT_EQ(Logged(grid), c.logged);
    grid.undo.Undo(grid);
    EXPECT_EQ(grid.Image(), before);
    EXPECT_FALSE(grid.undo.CanUndo());
    // Reversals log nothing.
    EXPECT_EQ(Logged(grid), c.logged);
  }
}

TEST_F(UndoReplayTest, EditsUndoneOneByOneRestoreEachStateInTurn) {
  std::vector<std::string> images{grid.Image()};
  const std::vector<std::function<void()>> edits = {
      [&] { grid.At(2, 2)->SetText("changed"); },
      [&] {
        grid.undo.BeginUndoGroup();
        grid.MergeCells(TRect{1, 2, 2, 3});
        grid.SetColWidth(1, 33);
        grid.DeleteRows(6, 7);
        grid.undo.EndUndoGroup();
      },
      [&] { grid.DeleteCols(1, 1); },
      [&] { grid.InsertRows(1, 1); },
  };
  for (const auto& edit : edits) {
    edit();
    images.push_back(grid.Image());
  }
  for (size_t i = images.size() - 1; i-- > 0;) {
    grid.undo.Undo(grid);
    EXPECT_EQ(grid.Image(), images[i]) << "back to state " << i;
  }
  EXPECT_FALSE(grid.undo.CanUndo());

  // A change made after undoing replaces what was undone.
  grid.undo.Undo(grid);
  grid.SetColWidth(4, 10);
  grid.undo.Undo(grid);
  EXPECT_EQ(grid.Image(), images[0]);
}

TEST_F(UndoReplayTest, SettingARowToItsHeightLogsNothing) {
  grid.SetRowHeight(3, 30);
  grid.SetRowHeight(4, 24);  // the default height
  EXPECT_FALSE(grid.undo.CanUndo());
}

TEST_F(UndoReplayTest, ARangeMovedBackByItsCellOrLeftAloneWhenItHasGone) {
  TFastRange* tall = grid.At(4, 2);
  grid.undo.LogBoundsChange(tall->Rect, TPoint{4, 2}, "CB");
  tall->SetRect(TRect{4, 2, 5, 3});
  const std::string moved = grid.Image();
  grid.undo.LogBoundsChange(TRect{1, 1, 1, 2}, TPoint{5, 8}, "CB");  // no range there
  grid.undo.Undo(grid);
  EXPECT_EQ(grid.Image(), moved);
  grid.undo.Undo(grid);
  EXPECT_EQ(tall->Rect, (TRect{4, 2, 4, 5}));
}

TEST_F(UndoReplayTest, RecordsThatNoLongerFitTheGridAreSkipped) {
  grid.At(6, 7)->SetText("gone soon");
  grid.SetColWidth(6, 10);
  grid.SetColVisible(6, false);
  grid.undo.SuspendUndo();
  grid.SetSize(TPoint{5, 8});
  grid.undo.ResumeUndo();
  const std::string image = grid.Image();
  while (grid.undo.CanUndo()) grid.undo.Undo(grid);
  EXPECT_EQ(grid.Image(), image);
  EXPECT_EQ(grid.undone, (Codes{"CV", "CW", "RC"}));
}

TEST_F(UndoReplayTest, UnknownCodesAndDerivedCodesAreLeftToTheGrid) {
  const std::string image = grid.Image();
  auto record = std::make_unique<TUndoStream>();
  record->Rect = TRect{1, 1, 2, 2};
  grid.undo.AddUndoRecord("CANS", std::move(record));
  grid.undo.AddUndoRecord("RC", nullptr);  // no fragment to load
  grid.undo.Undo(grid);
  grid.undo.Undo(grid);
  EXPECT_EQ(grid.undone, (Codes{"RC", "CANS"}));
  EXPECT_EQ(grid.Image(), image);
}

}  // namespace
}  // namespace tarq
