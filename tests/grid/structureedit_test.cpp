// Structure edits of the grid: each against a saved expected document and
// undone back to the original bytes, the edge cases of each, refusals that
// leave the grid as it was, and a long random run undone to the start.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grid/cellrect.h"
#include "grid/dimension.h"
#include "grid/style.h"
#include "platform/exceptions.h"
#include "tests/grid/undogrid.h"

namespace tarq {
namespace {

// Paths of expected documents under the TARQ_TEST_DATA directory.
std::string EditFile(const std::string& name) { return std::string(TARQ_TEST_DATA) + "/grid/edits/" + name; }

std::string ReadFile(const std::string& path) {
  // Read in binary so that the bytes are compared exactly. A missing file reads as an empty
  // string, so its comparison fails instead of throwing.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The grid's id is new in every grid: it is left out of comparisons.
std::string WithoutId(const std::string& doc) {
  // Only the first id attribute of braces and hex digits is replaced, which is the grid's own id.
  return std::regex_replace(doc, std::regex("id=\"\\{[0-9A-F-]+\\}\""), "id=\"*\"", std::regex_constants::format_first_only);
}

// The fixture: merged ranges across rows and columns, looks, borders, a
// hidden row and column, widths and heights, 8 columns by 10 rows.
std::string FixtureText() { return ReadFile(EditFile("fixture.xml")); }

void LoadFixture(TUndoTestGrid& grid) {
  grid.LoadFromXMLFile(EditFile("fixture.xml"));
  // Logging starts after the load, so the load itself is no undo step and the log is empty before
  // each edit.
  grid.SetUndoLogEnabled(true);
}

struct TStructureEditCase {
  const char* file;
  std::function<void(TUndoTestGrid&)> edit;
};

const std::vector<TStructureEditCase>& EditCases() {
  // Built once and shared. For DuplicateCols and DuplicateRows the last argument is a mask; the
  // edge tests below show 0x40 carrying values and 0xBC carrying the look without them.
  static const std::vector<TStructureEditCase> cases = {
      {"insertcols.xml", [](TUndoTestGrid& g) { g.InsertCols(3, 2); }},
      {"insertrows.xml", [](TUndoTestGrid& g) { g.InsertRows(4, 2); }},
      {"deletecols.xml", [](TUndoTestGrid& g) { g.DeleteCols(4, 3); }},
      {"deleterows.xml", [](TUndoTestGrid& g) { g.DeleteRows(3, 4); }},
      {"duplicatecols.xml", [](TUndoTestGrid& g) { g.DuplicateCols(7, 2, 3, 0xB3); }},
      {"duplicatecolsvalues.xml", [](TUndoTestGrid& g) { g.DuplicateCols(1, 5, 6, 0x40); }},
      {"duplicaterows.xml", [](TUndoTestGrid& g) { g.DuplicateRows(7, 4, 6, 0xBC); }},
      {"duplicaterowsend.xml", [](TUndoTestGrid& g) { g.DuplicateRows(11, 9, 10, 0x40); }},
      {"splitcol.xml", [](TUndoTestGrid& g) { g.SplitCols(2); }},
      {"splitrowlast.xml", [](TUndoTestGrid& g) { g.SplitRows(10); }},
      {"splitselectedcols.xml",
       [](TUndoTestGrid& g) {
         // With -1 the columns to split come from the selection set just before.
         g.SetSelection(TRect{3, 2, 4, 2}, true);
         g.SplitCols(-1);
       }},
      {"mergecells.xml", [](TUndoTestGrid& g) { g.MergeCells(TRect{1, 4, 3, 5}); }},
      {"splitcells.xml", [](TUndoTestGrid& g) { g.SplitCells(TRect{2, 2, 2, 2}, true); }},
      {"bordersframe.xml", [](TUndoTestGrid& g) { g.SetBorders(TRect{1, 6, 3, 8}, 0); }},
      {"bordersall.xml", [](TUndoTestGrid& g) { g.SetBorders(TRect{1, 6, 3, 8}, 1); }},
      {"bordersinner.xml", [](TUndoTestGrid& g) { g.SetBorders(TRect{1, 6, 3, 8}, 5); }},
      {"bordersnone.xml", [](TUndoTestGrid& g) { g.SetBorders(TRect{1, 1, 8, 3}, 6); }},
      {"clearcontent.xml", [](TUndoTestGrid& g) { g.ClearContent(TRect{1, 1, 4, 5}); }},
      {"removeranges.xml", [](TUndoTestGrid& g) { g.RemoveRanges(TRect{1, 1, 4, 5}); }},
      {"hidecol.xml", [](TUndoTestGrid& g) { g.SetColVisible(5, false); }},
      {"showcol.xml", [](TUndoTestGrid& g) { g.SetColVisible(7, true); }},
      {"rowvisibility.xml", [](TUndoTestGrid& g) { g.SetRowVisibility(3, "tag"); }},
      {"mergeunusedcols.xml",
       [](TUndoTestGrid& g) {
         // The group makes removal and merge a single undo step, which the one Undo of the main
         // test needs.
         g.BeginUndoGroup();
         g.RemoveRanges(TRect{5, 4, 8, 10});
         EXPECT_EQ(g.MergeUnusedCols(3), 3);
         g.EndUndoGroup();
       }},
      {"insertgrid.xml",
       [](TUndoTestGrid& g) {
         TUndoTestGrid source(2, 2);
         source.SetColWidth(1, 40);
         source.SetRowHeight(2, 10);
         // A range merged across the source's first row, holding a non-ASCII value that must
         // survive saving byte for byte.
         source.Put(TRect{1, 1, 2, 1}, "вставка");
         source.Put(TRect{2, 2, 2, 2}, "7");
         g.InsertGrid(source, TPoint{6, 8}, TPoint{10, 0}, 5);
       }},
      {"insertgridrow.xml",
       [](TUndoTestGrid& g) {
         TUndoTestGrid source(3, 2);
         source.Put(TRect{1, 1, 3, 1}, "строка");
         source.Put(TRect{1, 2, 1, 2}, "1");
         g.InsertGridRow(source, 9);
       }},
  };
  return cases;
}

TEST(StructureEditTest, EachEditGivesItsDocumentAndOneUndoGivesBackTheOriginalBytes) {
  // TARQ_BLESS=1 writes the expected documents anew (look at them before
  // keeping them).
  const bool bless = std::getenv("TARQ_BLESS") != nullptr;
  for (const TStructureEditCase& c : EditCases()) {
    SCOPED_TRACE(c.file);
    // The 1 x 1 size is replaced by the size of the loaded fixture.
    TUndoTestGrid grid(1, 1);
    LoadFixture(grid);
    // Kept with the id, because the same grid keeps its id through Undo and the bytes are compared
    // whole.
    const std::string original = grid.Save();
    // In bless mode the fixture is rewritten from its own load first, so the comparison below
    // holds.
    if (bless) std::ofstream(EditFile("fixture.xml"), std::ios::binary) << WithoutId(original);
    // A fixture that does not round-trip stops the whole test, as no case could then be judged.
    ASSERT_EQ(WithoutId(original), WithoutId(FixtureText()));
    c.edit(grid);
    const std::string edited = WithoutId(grid.Save());
    if (bless) std::ofstream(EditFile(c.file), std::ios::binary) << edited;
    EXPECT_EQ(edited, ReadFile(EditFile(c.file)));
    grid.Undo();
    // Raw bytes, id included: the undo must give back exactly what was saved.
    EXPECT_EQ(grid.Save(), original);
    // Each edit makes exactly one undo step.
    EXPECT_FALSE(grid.CanUndo());
  }
}

struct TRefusal {
  const char* name;
  std::function<void(TUndoTestGrid&)> edit;
};

TEST(StructureEditTest, EditsOutsideTheGridAreRefusedAndChangeNothing) {
  // The fixture is 8 columns by 10 rows, so column 9 and rows 11 and 12 lie outside it. Deletions
  // are not refused here; the edge test below shows that they clamp.
  const std::vector<TRefusal> cases = {
      {"insert before column 0", [](TUndoTestGrid& g) { g.InsertCols(0, 1); }},
      {"insert a negative count of rows", [](TUndoTestGrid& g) { g.InsertRows(2, -1); }},
      {"duplicate past the grid", [](TUndoTestGrid& g) { g.DuplicateCols(2, 7, 9, 0); }},
      {"duplicate into its own span", [](TUndoTestGrid& g) { g.DuplicateRows(5, 4, 6, 0); }},
      {"duplicate a reversed span", [](TUndoTestGrid& g) { g.DuplicateRows(1, 6, 4, 0); }},
      {"duplicate before row 0", [](TUndoTestGrid& g) { g.DuplicateRows(0, 4, 6, 0); }},
      {"split column 9", [](TUndoTestGrid& g) { g.SplitCols(9); }},
      {"split row 0", [](TUndoTestGrid& g) { g.SplitRows(0); }},
      {"split cells past the grid", [](TUndoTestGrid& g) { g.SplitCells(TRect{7, 9, 9, 11}, false); }},
      {"hide column 9", [](TUndoTestGrid& g) { g.SetColVisible(9, false); }},
      {"row 11's visibility", [](TUndoTestGrid& g) { g.SetRowVisibility(11, "0"); }},
      {"embed at column 9",
       [](TUndoTestGrid& g) {
         TUndoTestGrid source(1, 1);
         g.InsertGrid(source, TPoint{9, 1}, TPoint{0, 0}, 5);
       }},
      {"embed beyond the cell's width",
       [](TUndoTestGrid& g) {
         TUndoTestGrid source(1, 1);
         g.InsertGrid(source, TPoint{1, 1}, TPoint{500, 0}, 5);
       }},
      {"embed a grid in itself", [](TUndoTestGrid& g) { g.InsertGrid(g, TPoint{1, 1}, TPoint{0, 0}, 5); }},
      {"embed a row at row 12",
       [](TUndoTestGrid& g) {
         TUndoTestGrid source(1, 1);
         g.InsertGridRow(source, 12);
       }},
  };
  for (const TRefusal& c : cases) {
    SCOPED_TRACE(c.name);
    TUndoTestGrid grid(1, 1);
    LoadFixture(grid);
    const std::string image = grid.Image();
    // A refusal is an Exception.
    EXPECT_THROW(c.edit(grid), Exception);
    EXPECT_EQ(grid.Image(), image);
    EXPECT_FALSE(grid.CanUndo());
    // A refused edit leaves no undo group open behind it.
    EXPECT_EQ(grid.GetUndoLog().GroupLevel(), 0);
  }
}

class StructureEdgeTest : public ::testing::Test {
 protected:
  // Logging is on from the start, so every edit in these tests can be undone.
  StructureEdgeTest() { grid.SetUndoLogEnabled(true); }
  // Only for cells that are known to hold a range, since At gives no range otherwise.
  TRect RectAt(int col, int row) { return grid.At(col, row)->Rect; }

  TUndoTestGrid grid{10, 12};
};

TEST_F(StructureEdgeTest, DeletionsClampAndOrderTheirSpan) {
  // The span 5..3 is taken as 3..5, so 10 columns become 7.
  grid.DeleteCols(5, 3);
  EXPECT_EQ(grid.GetMaxCol(), 7);
  // The span 0..2 is clamped to 1..2, leaving 5 columns.
  grid.DeleteCols(0, 2);
  EXPECT_EQ(grid.GetMaxCol(), 5);
  // Only rows 11 and 12 exist of 11..20, so 12 rows become 10.
  grid.DeleteRows(11, 20);
  EXPECT_EQ(grid.GetMaxRow(), 10);
  while (grid.CanUndo()) grid.Undo();
  // Each deletion undoes one by one back to 10 x 12.
  EXPECT_EQ(grid.GetSize(), (TPoint{10, 12}));
}

TEST_F(StructureEdgeTest, RangesShrinkMoveOrGoWithDeletedColumnsAndRows) {
  grid.Put(TRect{2, 1, 6, 1}, "wide");
  grid.Put(TRect{3, 2, 4, 2}, "inside");
  grid.Put(TRect{4, 3, 7, 3}, "from inside");
  // Columns 3 and 4 go. "wide" (2..6) loses two columns, "inside" (3..4) goes with them, and "from
  // inside" (4..7) begins at 3 and ends at 5.
  grid.DeleteCols(3, 4);
  EXPECT_EQ(RectAt(2, 1), (TRect{2, 1, 4, 1}));
  EXPECT_EQ(grid.FindRange(TPoint{3, 2}, false), nullptr);
  EXPECT_EQ(RectAt(3, 3), (TRect{3, 3, 5, 3}));

  // Rows alike: a range that began in the first deleted row of several
  // starts at the deletion point and is listed only in the rows it covers.
  grid.Put(TRect{1, 5, 1, 8}, "tall");
  grid.DeleteRows(5, 6);
  EXPECT_EQ(RectAt(1, 5), (TRect{1, 5, 1, 6}));
  for (int row = 1; row <= grid.GetMaxRow(); ++row) {
    const auto& listed = grid.GetRow(row).Ranges;
    const bool covered = row == 5 || row == 6;
    // A range is listed exactly once in each row it covers and in no other row, deleted rows
    // included.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), grid.At(1, 5)), covered ? 1 : 0) << row;
  }
}

TEST_F(StructureEdgeTest, InsertedRowsJoinTheRangesAcrossThemAndColumnsPastTheEndLogNothing) {
  grid.Put(TRect{1, 3, 2, 7}, "across");
  grid.Put(TRect{4, 5, 4, 5}, "moved");
  // Two rows go in before row 5. "across" (3..7) grows to 3..9 and is listed in the new rows, and
  // "moved" goes from row 5 to 7.
  grid.InsertRows(5, 2);
  TFastRange* across = grid.At(1, 3);
  EXPECT_EQ(across->Rect, (TRect{1, 3, 2, 9}));
  for (int row = 5; row <= 6; ++row) EXPECT_EQ(grid.GetRow(row).FindRange(TPoint{1, row}, false), across);
  EXPECT_EQ(RectAt(4, 7), (TRect{4, 7, 4, 7}));

  const int logged = grid.GetUndoLog().Count();
  // The test expects that columns added after the last one log nothing.
  grid.InsertCols(grid.GetMaxCol() + 1, 3);
  EXPECT_EQ(grid.GetMaxCol(), 13);
  EXPECT_EQ(grid.GetUndoLog().Count(), logged);
}

TEST_F(StructureEdgeTest, DuplicatedRowsShareTheLookAndKeepValuesOnlyWhenAsked) {
  TFastRange* source = grid.Put(TRect{2, 4, 3, 5}, "value");
  Restyle(*source, [](TFastStyle& s) { s.SetHAlign(3); });
  // Rows 4..6 are copied to 7 without values: the copy of 2..3 x 4..5 covers 7..8 and has source
  // as its Area.
  grid.DuplicateRows(7, 4, 6, 0xBC);
  TFastRange* copy = grid.At(2, 7);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Rect, (TRect{2, 7, 3, 8}));
  EXPECT_EQ(copy->GetText(), "");
  EXPECT_EQ(copy->Area, source);
  // The first duplication is undone so that the same rows can be copied again with values.
  grid.Undo();
  grid.DuplicateRows(7, 4, 6, 0x40);
  EXPECT_EQ(grid.At(2, 7)->GetText(), "value");
}

TEST_F(StructureEdgeTest, BordersBySetBordersMode) {
  // Mode 1 gives cell (1, 1) all four borders. Cell (2, 2) gets only two of them, because its
  // other two sides are drawn by its neighbours.
  grid.SetBorders(TRect{1, 1, 2, 2}, 1);
  EXPECT_EQ(grid.At(1, 1)->GetStyle().Borders, (std::array<uint8_t, 4>{1, 1, 1, 1}));
  EXPECT_EQ(grid.At(2, 2)->GetStyle().Borders, (std::array<uint8_t, 4>{0, 0, 1, 1}));
  // Mode 6 takes every border away.
  grid.SetBorders(TRect{1, 1, 2, 2}, 6);
  for (TPoint cell : {TPoint{1, 1}, TPoint{2, 1}, TPoint{1, 2}, TPoint{2, 2}})
    EXPECT_EQ(grid.At(cell.X, cell.Y)->GetStyle().Borders, (std::array<uint8_t, 4>{}));
  const std::string image = grid.Image();
  const int logged = grid.GetUndoLog().Count();
  // Mode 10 changes nothing that Image shows, yet logs one entry with code "CS".
  grid.SetBorders(TRect{1, 1, 2, 2}, 10);
  EXPECT_EQ(grid.Image(), image);
  EXPECT_EQ(grid.GetUndoLog().Count(), logged + 1);
  EXPECT_EQ(grid.GetUndoLog().Entry(logged).Code, "CS");
}

TEST_F(StructureEdgeTest, SplitColumnsHalveTheWidthAndRangesEndingThereGrow) {
  grid.SetColWidth(3, 65);
  grid.Put(TRect{2, 1, 3, 1}, "ends here");
  // The width 65 is split 32 and 33, the second column taking the odd pixel. A range ending at
  // column 3 then ends at 4, while a cell that had no range gets none.
  grid.SplitCol(3);
  EXPECT_EQ(grid.GetColWidth(3), 32);
  EXPECT_EQ(grid.GetColWidth(4), 33);
  EXPECT_EQ(RectAt(2, 1), (TRect{2, 1, 4, 1}));
  EXPECT_EQ(grid.FindRange(TPoint{4, 2}, false), nullptr);
}

TEST_F(StructureEdgeTest, UnusedColumnsJoinUpToTheNextBoundary) {
  grid.SetSize(TPoint{12, 4});
  grid.Put(TRect{1, 1, 2, 1}, "a");
  grid.Put(TRect{5, 1, 8, 1}, "b");
  // Boundaries after columns 0, 2, 4 and 8: each run between two of them
  // becomes one column, and one spare column stays after the last.
  EXPECT_EQ(grid.MergeUnusedCols(4), 2);
  EXPECT_EQ(grid.GetMaxCol(), 4);
  EXPECT_EQ(grid.GetColWidth(1), 128);
  EXPECT_EQ(grid.GetColWidth(2), 128);
  EXPECT_EQ(grid.GetColWidth(3), 256);
  EXPECT_EQ(grid.GetColWidth(4), 64);
  EXPECT_EQ(RectAt(1, 1), (TRect{1, 1, 1, 1}));
  EXPECT_EQ(RectAt(3, 1), (TRect{3, 1, 3, 1}));
}

TEST_F(StructureEdgeTest, ClearingLeavesCellsThatCannotBeEdited) {
  grid.Put(TRect{1, 1, 1, 1}, "x");
  grid.ReadOnly = true;
  // A read-only grid keeps its cells' values through ClearContent.
  grid.ClearContent(TRect{1, 1, 3, 3});
  EXPECT_EQ(grid.At(1, 1)->GetText(), "x");
  grid.ReadOnly = false;
  grid.ClearContent(TRect{1, 1, 3, 3});
  EXPECT_EQ(grid.At(1, 1)->GetText(), "");
}

// Two ranges over one cell: the cell model is damaged.
std::string Overlap(TUndoTestGrid& grid) {
  // Each pair of different ranges listed in a row is checked; the first pair that overlaps is
  // returned as text, and an empty string means none.
  for (int row = 1; row <= grid.GetMaxRow(); ++row) {
    const auto& listed = grid.GetRow(row).Ranges;
    for (size_t i = 0; i < listed.size(); ++i)
      for (size_t j = i + 1; j < listed.size(); ++j)
        if (listed[i] != listed[j] && RectsIntersect(listed[i]->Rect, listed[j]->Rect))
          return TTestGrid::Text(listed[i]->Rect) + " and " + TTestGrid::Text(listed[j]->Rect);
  }
  return {};
}

// Edits drawn at random, mostly inside the grid and now and then outside
// it, with the state after each; undone one by one, each state comes back
// and the last undo gives back the original bytes.
TEST(StructureEditRandomTest, ARandomRunUndoneStepByStepEndsOnTheOriginalBytes) {
  TUndoTestGrid grid(1, 1);
  LoadFixture(grid);
  // Setting TARQ_SEED repeats a failing run; without it the seed is fixed, so each run draws the
  // same edits.
  const char* seedText = std::getenv("TARQ_SEED");
  std::mt19937 random(seedText ? static_cast<unsigned>(std::atoi(seedText)) : 20261213u);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  // The picks span 0 to one past the last index, so edits outside the grid, which must be refused,
  // come up too.
  const auto col = [&] { return pick(0, grid.GetMaxCol() + 1); };
  const auto row = [&] { return pick(0, grid.GetMaxRow() + 1); };
  const auto rect = [&] { return TRect{col(), row(), col(), row()}; };
  const std::vector<std::function<void()>> edits = {
      [&] { grid.InsertCols(pick(1, grid.GetMaxCol()), pick(1, 2)); },
      [&] { grid.InsertRows(pick(1, grid.GetMaxRow()), pick(1, 3)); },
      [&] {
        const int from = col();
        // The end is one before, equal to or one after the start, so reversed and single spans are
        // tried alike.
        grid.DeleteCols(from, from + pick(-1, 1));
      },
      [&] {
        const int from = row();
        grid.DeleteRows(from, from + pick(-2, 2));
      },
      [&] { grid.DuplicateCols(col(), col(), col(), pick(0, 1) * 0x40); },
      [&] { grid.DuplicateRows(row(), row(), row(), pick(0, 1) * 0x40); },
      [&] { grid.SplitCols(col()); },
      [&] { grid.SplitRows(row()); },
      [&] { grid.MergeCells(rect()); },
      [&] { grid.SplitCells(rect(), true); },
      [&] { grid.SetBorders(rect(), pick(0, 10)); },
      [&] { grid.ClearContent(rect()); },
      [&] { grid.RemoveRanges(rect()); },
      [&] { grid.SetColVisible(col(), pick(0, 1) == 1); },
      [&] { grid.SetRowVisibility(row(), pick(0, 1) == 1 ? "0" : "1"); },
      [&] {
        // A cell without a range gets no value.
        if (TFastRange* range = grid.At(pick(1, grid.GetMaxCol()), pick(1, grid.GetMaxRow()))) range->SetText("v");
      },
      [&] { grid.SetColWidth(pick(1, grid.GetMaxCol()), pick(10, 90)); },
      [&] { grid.SetRowHeight(pick(1, grid.GetMaxRow()), pick(10, 40)); },
      [&] {
        TUndoTestGrid source(pick(1, 3), pick(1, 2));
        source.Put(TRect{1, 1, 1, 1}, "src");
        grid.InsertGrid(source, TPoint{col(), row()}, TPoint{0, 0}, 5);
      },
  };
  // states[0] is the loaded document and made[0] a placeholder, so made[i] is the edit that led to
  // states[i].
  std::vector<std::string> states{grid.Save()};
  std::vector<size_t> made{0};
  for (int step = 0; step < 400; ++step) {
    // Small grids keep every edit meaningful: far too large ones are cut.
    if (grid.GetMaxCol() > 40 || grid.GetMaxRow() > 60 || grid.GetMaxCol() < 2 || grid.GetMaxRow() < 2) break;
    const int position = grid.GetUndoLog().Position();
    const size_t which = static_cast<size_t>(pick(0, static_cast<int>(edits.size()) - 1));
    const std::string before = grid.Save();
    try {
      edits[which]();
    } catch (const Exception&) {
      // Refused: nothing changed and nothing was logged.
      ASSERT_EQ(grid.Save(), before) << "edit " << which << " at step " << step;
      ASSERT_EQ(grid.GetUndoLog().Position(), position);
      continue;
    }
    ASSERT_EQ(Overlap(grid), "") << "edit " << which << " at step " << step;
    // Only an edit that moved the log's position gives a state to come back to. Any other edit
    // must have left the document unchanged.
    if (grid.GetUndoLog().Position() != position) {
      states.push_back(grid.Save());
      made.push_back(which);
    }
    else ASSERT_EQ(grid.Save(), before) << "edit " << which << " changed the grid unlogged at step " << step;
  }
  // Too few logged edits would prove little about undo.
  ASSERT_GT(states.size(), 100u) << "too few edits were logged to tell";
  // The loop runs down from the next-to-last state to state 0. Each Undo must give back the state
  // before the edit made[i + 1].
  for (size_t i = states.size() - 1; i-- > 0;) {
    grid.Undo();
    ASSERT_EQ(grid.Save(), states[i]) << "back to state " << i << " before edit " << made[i + 1];
  }
  // Nothing is left to undo once the loaded document is back.
  EXPECT_FALSE(grid.CanUndo());
}

}  // namespace
}  // namespace tarq
