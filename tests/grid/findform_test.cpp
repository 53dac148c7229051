// The find dialog's model: the order in which a search walks the cells, its
// comparison options, highlighting of report cells, the memo's split
// buttons and the options and history kept in the settings store.
#include "grid/findform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "grid/screencanvas.h"
#include "platform/settingsstore.h"
#include "tests/grid/reportgrid.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

// Records each message the model raises as "caption|text|flags", so a test can compare whole
// messages, or their absence, with one vector equality. Attach stores a callback that holds a
// pointer to this log, so the log has to stay alive for any Find that may raise a message.
struct TMessageLog {
  std::vector<std::string> Texts;
  void Attach(TFindFormModel& model) {
    model.Message = [this](const std::string& text, const std::string& caption, unsigned flags) {
      Texts.push_back(caption + "|" + text + "|" + std::to_string(flags));
    };
  }
};

// Four columns, four rows:
//   1: "Итого"     "итого по разделу"  "  итого  "  "Всего"
//   2: "ИТОГО" over columns 1-2        "x"          "итого" (a caption)
//   3: "Итого"     ""                  "прочее"     "ИТОГО"
//   4: "итого"     -                   -            -
class FindFormTest : public ::testing::Test {
 protected:
  // The canvas maker is global. It is set before the grids are filled and reset in TearDown, so
  // every test starts and ends with the same state.
  void SetUp() override {
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    // Both grids get the same cells, so what only the report grid does (skipping captions,
    // highlighting) shows up as a difference between them.
    Fill(report);
    Fill(plain);
    log.Attach(model);
  }
  void TearDown() override { SetScreenCanvasMaker(nullptr); }

  // ObtainRange returns the range for a rectangle written {Left, Top, Right, Bottom}. {1, 2, 2, 2}
  // thus merges columns 1 and 2 of row 2 into one range whose top-left cell is (1, 2).
  static void Put(TFastGrid& grid, const TRect& rect, const char* text) {
    static_cast<TFastRange*>(grid.ObtainRange(rect))->SetText(text);
  }
  static void Fill(TFastGrid& grid) {
    grid.SetSize(TPoint{4, 4});
    Put(grid, {1, 1, 1, 1}, "Итого");
    Put(grid, {2, 1, 2, 1}, "итого по разделу");
    Put(grid, {3, 1, 3, 1}, "  итого  ");
    Put(grid, {4, 1, 4, 1}, "Всего");
    Put(grid, {1, 2, 2, 2}, "ИТОГО");
    Put(grid, {3, 2, 3, 2}, "x");
    Put(grid, {4, 2, 4, 2}, "итого");
    Put(grid, {1, 3, 1, 3}, "Итого");
    // The one empty cell, which only a whole-cell search for the empty text finds.
    Put(grid, {2, 3, 2, 3}, "");
    Put(grid, {3, 3, 3, 3}, "прочее");
    Put(grid, {4, 3, 4, 3}, "ИТОГО");
    Put(grid, {1, 4, 1, 4}, "итого");
    // Only the report grid has per-cell flags; for the plain grid the cast gives null. Turning off
    // ShowsValueFlag on (4, 2) makes it the caption that searches with Values set skip.
    if (auto* report = dynamic_cast<TTestRepGrid*>(&grid)) report->Cell(4, 2).ShowsValueFlag = false;
  }

  // Find until nothing more is found: the top-left cells selected in turn.
  std::vector<TPoint> Walk(TFastGrid& grid, TRect start) {
    // Walk points the model at the grid and selects the start, then repeats Find until it stops
    // answering frFound.
    model.Grid = &grid;
    grid.SetSelection(start, true);
    std::vector<TPoint> hits;
    // The cap of 20 ends a walk that would start over from the top, so such a fault shows as a
    // long list of hits instead of a hung test.
    for (int i = 0; i < 20 && model.Find(false) == TFindFormModel::frFound; ++i) {
      const TRect selection = grid.GetSelectionRect();
      hits.push_back(TPoint{selection.Left, selection.Top});
    }
    return hits;
  }

  TTestRepGrid report;
  TFastGrid plain;
  TFindFormModel model;
  TMessageLog log;
};

// Writes cells as "(x,y)" one after another: {(2,1), (3,1)} gives "(2,1)(3,1)", and an empty list
// gives "", which the cases use for no hit.
std::string Cells(const std::vector<TPoint>& cells) {
  std::string text;
  for (const TPoint& cell : cells) text += "(" + std::to_string(cell.X) + "," + std::to_string(cell.Y) + ")";
  return text;
}

TEST_F(FindFormTest, WalksEveryHitInOrderWithTheOptionsGiven) {
  // Whole, Col, Case and Values go straight into the model's options. Direction 1 walks down and 0
  // walks up, as the cases show.
  struct TCase {
    const char* Name;
    const char* Text;
    bool Whole, Col, Case, Values;
    int Direction;
    TRect Start;
    const char* Hits;
  };
  // Traced for "case": with Case set, only a lower-case "итого" counts. So (2,1), (3,1) and (1,4)
  // match, (1,2) "ИТОГО" and (1,3) "Итого" do not, and (4,2) is skipped as a caption. For "whole
  // cell", (3,1) matches even though its text has blanks around it, while "итого по разделу" at
  // (2,1) does not. "up" starts at (4,4) and so also reaches (1,1), which the downward walks leave
  // behind as their start.
  const TCase cases[] = {
      // Right of the selected cell first, never the cell itself; the merged
      // range once, at its top-left cell; the caption skipped.
      {"down", "итого", false, false, false, true, 1, {1, 1, 1, 1}, "(2,1)(3,1)(1,2)(1,3)(4,3)(1,4)"},
      {"captions too", "итого", false, false, false, false, 1, {1, 1, 1, 1}, "(2,1)(3,1)(1,2)(4,2)(1,3)(4,3)(1,4)"},
      {"blanks around the text", "  итого ", false, false, false, true, 1, {1, 1, 1, 1},
       "(2,1)(3,1)(1,2)(1,3)(4,3)(1,4)"},
      {"whole cell", "итого", true, false, false, true, 1, {1, 1, 1, 1}, "(3,1)(1,2)(1,3)(4,3)(1,4)"},
      {"case", "итого", false, false, true, true, 1, {1, 1, 1, 1}, "(2,1)(3,1)(1,4)"},
      {"whole cell and case", "итого", true, false, true, true, 1, {1, 1, 1, 1}, "(1,4)"},
      {"whole cell finds the empty cell", "", true, false, false, true, 1, {1, 1, 1, 1}, "(2,3)"},
      {"an empty text is in no cell", "", false, false, false, true, 1, {1, 1, 1, 1}, ""},
      // From the right column of a selected merged range.
      {"from a merged range", "x", false, false, false, true, 1, {1, 2, 2, 2}, "(3,2)"},
      // Upwards: left of the selection in its row, then each row right to left.
      {"up", "итого", false, false, false, true, 0, {4, 4, 4, 4}, "(1,4)(4,3)(1,3)(1,2)(3,1)(2,1)(1,1)"},
      // Only the selected column, from the next row on.
      {"column down", "итого", false, true, false, true, 1, {1, 1, 1, 1}, "(1,2)(1,3)(1,4)"},
      {"column up", "итого", false, true, false, true, 0, {4, 4, 4, 4}, "(4,3)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    model.SetText(c.Text);
    model.Whole = c.Whole;
    model.Col = c.Col;
    model.Case = c.Case;
    model.Values = c.Values;
    model.Direction = c.Direction;
    // Cleared for each case, so the expectation sees only the message of this walk.
    log.Texts.clear();
    EXPECT_EQ(Cells(Walk(report, c.Start)), c.Hits);
    // The walk ends with the message and does not start over.
    EXPECT_EQ(log.Texts, std::vector<std::string>{"Сообщение|Больше совпадений не найдено|64"});
  }
}

TEST_F(FindFormTest, FindingNothingMoreLeavesTheSelectionAndAFreshTextResetsTheButton) {
  model.SetText("прочее");
  // "прочее" is in one cell only, so the walk finds (3,3) once and then stops.
  EXPECT_EQ(Cells(Walk(report, {1, 1, 1, 1})), "(3,3)");
  EXPECT_EQ(report.GetSelectionRect(), (TRect{3, 3, 3, 3}));
  // After a hit the button offers to find more; setting a different text below brings back the
  // first caption.
  EXPECT_EQ(model.FindButtonCaption, "Найти еще");
  // A failed Find keeps the last hit selected instead of clearing or moving the selection.
  EXPECT_EQ(model.Find(false), TFindFormModel::frNotFound);
  EXPECT_EQ(report.GetSelectionRect(), (TRect{3, 3, 3, 3}));
  model.SetText("прочее2");
  EXPECT_EQ(model.FindButtonCaption, "Найти");
}

TEST_F(FindFormTest, AnyOfModeTakesTheFirstMatchingNonBlankLine) {
  model.SetAnyMode(true);
  model.Memo = "всего\r\n\r\n   \r\nпрочее\r\nИТОГО";
  model.Whole = true;
  model.Grid = &report;
  report.SetSelection({1, 1, 1, 1}, true);
  std::vector<std::pair<std::string, int>> hits;
  for (int i = 0; i < 20 && model.Find(false) == TFindFormModel::frFound; ++i) {
    const TRect s = report.GetSelectionRect();
    // FoundLine is read right after each hit, before the next Find changes it.
    hits.emplace_back(Cells({TPoint{s.Left, s.Top}}), model.FoundLine);
  }
  const std::vector<std::pair<std::string, int>> expected{
      {"(3,1)", 4}, {"(4,1)", 0}, {"(1,2)", 4}, {"(1,3)", 4}, {"(3,3)", 3}, {"(4,3)", 4}, {"(1,4)", 4}};
  EXPECT_EQ(hits, expected);
  // The run that found nothing selects no line.
  EXPECT_EQ(model.FoundLine, -1);
}

// Highlighting marks every match at once and returns frHighlighted. Its 6 cells are the ones the
// downward walk visits from (1,1), so the selected start cell (1,1) is not marked.
TEST_F(FindFormTest, HighlightsEveryMatchingReportCellAndClearsThemAll) {
  model.SetText("итого");
  model.Grid = &report;
  report.SetSelection({1, 1, 1, 1}, true);
  EXPECT_EQ(model.Find(true), TFindFormModel::frHighlighted);
  EXPECT_EQ(model.HighlightCount, 6);
  EXPECT_EQ(log.Texts, std::vector<std::string>{"Сообщение|Подсвечено клеток: 6|64"});
  // The last one stays selected.
  EXPECT_EQ(report.GetSelectionRect(), (TRect{1, 4, 1, 4}));
  // Scans all 16 cells in row order; places with no range of the report's range type are passed
  // over by the cast.
  std::string marked;
  for (int row = 1; row <= 4; ++row)
    for (int col = 1; col <= 4; ++col)
      if (auto* cell = dynamic_cast<TTestRepRange*>(report.RangeAt(TPoint{col, row})); cell && cell->Highlighted)
        marked += Cells({TPoint{col, row}});
  EXPECT_EQ(marked, "(2,1)(3,1)(1,2)(1,3)(4,3)(1,4)");

  // ClearHighlights is checked on every cell, not only the six that were marked.
  model.ClearHighlights();
  for (int row = 1; row <= 4; ++row)
    for (int col = 1; col <= 4; ++col)
      if (auto* cell = dynamic_cast<TTestRepRange*>(report.RangeAt(TPoint{col, row}))) {
        EXPECT_FALSE(cell->Highlighted) << col << "," << row;
      }

  // A search that matches nowhere reports a count of 0.
  log.Texts.clear();
  model.SetText("нет такого");
  // Even with no match the result is frHighlighted, and a message with the count is raised.
  EXPECT_EQ(model.Find(true), TFindFormModel::frHighlighted);
  EXPECT_EQ(log.Texts, std::vector<std::string>{"Сообщение|Подсвечено клеток: 0|64"});
}

// A plain grid has no highlighting, so Find(true) behaves as Find(false): it selects the first hit
// (2,1), leaves the count at 0 and raises no message.
TEST_F(FindFormTest, HighlightingAPlainGridStopsAtTheFirstMatchAsFindingDoes) {
  model.SetText("итого");
  model.Grid = &plain;
  plain.SetSelection({1, 1, 1, 1}, true);
  EXPECT_EQ(model.Find(true), TFindFormModel::frFound);
  EXPECT_EQ(plain.GetSelectionRect(), (TRect{2, 1, 2, 1}));
  EXPECT_EQ(model.HighlightCount, 0);
  EXPECT_TRUE(log.Texts.empty());
}

// Traced: "  a, b,,c ,\r\n d  " splits at each comma into "  a", " b", "", "c " and "\r\n d  ".
// Trimming drops the blanks and the line break, giving "d", while the empty part between the two
// commas stays as an empty line. The lines are joined with "\n" only.
TEST_F(FindFormTest, SplitButtonsPutOneTrimmedPartOnEachLine) {
  model.Memo = "  a, b,,c ,\r\n d  ";
  model.SplitLines(",");
  EXPECT_EQ(model.Memo, "a\nb\n\nc\nd");
  // MemoLines splits the memo at line breaks and keeps the empty line, so it has five entries
  // here.
  EXPECT_EQ(model.MemoLines(), (std::vector<std::string>{"a", "b", "", "c", "d"}));
  model.Memo = "один; два;три";
  model.SplitLines(";");
  EXPECT_EQ(model.Memo, "один\nдва\nтри");
  model.Memo = "x y";
  model.SplitLines(" ");
  EXPECT_EQ(model.Memo, "x\ny");
}

// The form is 260 high in the normal mode; the any-of mode, which shows the memo, makes it 660
// high.
TEST_F(FindFormTest, ModesChangeTheHeight) {
  EXPECT_EQ(model.FormHeight(), 260);
  model.SetAnyMode(true);
  EXPECT_EQ(model.FormHeight(), 660);
}

class FindFormStoreTest : public FindFormTest {
 protected:
  void SetUp() override {
    FindFormTest::SetUp();
    // The process id keeps parallel runs from sharing one file, and removing it first starts each
    // test with an empty store.
    file = (std::filesystem::temp_directory_path() / ("findform_test_" + std::to_string(getpid()) + ".ini")).string();
    std::filesystem::remove(file);
  }
  void TearDown() override {
    std::filesystem::remove(file);
    std::filesystem::remove(file + ".lock");
    FindFormTest::TearDown();
  }
  std::string file;
};

TEST_F(FindFormStoreTest, OptionsAndAtMost21HistoryEntriesSurviveARun) {
  TSettingsStore store(file);
  TFindFormModel fresh;
  // Loading from an empty store leaves the defaults, among them Values on and the walk going down.
  fresh.LoadOptions(store);
  EXPECT_FALSE(fresh.Whole);
  EXPECT_TRUE(fresh.Values);
  EXPECT_EQ(fresh.Direction, TFindFormModel::dirDown);
  EXPECT_TRUE(fresh.History.empty());

  model.Grid = &report;
  // Each Find puts its text at the front of History, and in memory all 25 are kept.
  for (int i = 1; i <= 25; ++i) {
    model.SetText("текст " + std::to_string(i));
    model.Find(false);
  }
  // A repeated text moves to the top instead of being added again.
  model.SetText("текст 20");
  // After the move the history reads 20, 25, 24, 23, 22, 21, 19, 18 and so on down to 1.
  model.Find(false);
  EXPECT_EQ(model.History.size(), 25u);
  EXPECT_EQ(model.History[0], "текст 20");
  EXPECT_EQ(model.History[1], "текст 25");
  model.Whole = true;
  model.Col = true;
  model.Case = true;
  model.Values = false;
  model.Direction = TFindFormModel::dirUp;
  // Saving keeps 21 entries. Index k from 6 on holds "текст" 25 − k, so index 20 is "текст 5" and
  // texts 1 to 4 are lost.
  model.SaveOptions(store);
  EXPECT_EQ(store.ReadString(TFindFormModel::kRegistryKey, "cbWhole.checked"), "1");
  EXPECT_EQ(store.ReadString(TFindFormModel::kRegistryKey, "gDir.ItemIndex"), "0");

  TFindFormModel next;
  next.LoadOptions(store);
  EXPECT_TRUE(next.Whole);
  EXPECT_TRUE(next.Col);
  EXPECT_TRUE(next.Case);
  EXPECT_FALSE(next.Values);
  EXPECT_EQ(next.Direction, TFindFormModel::dirUp);
  ASSERT_EQ(next.History.size(), 21u);
  EXPECT_EQ(next.History[0], "текст 20");
  EXPECT_EQ(next.History[20], "текст 5");
}

// Each stored value the loader cannot use leaves its option as it was: 5 is not taken as a
// direction, so down stays, and "да" is no number, so Values stays on. The name "CBCASE.CHECKED"
// still sets Case, so names are matched without regard to case.
TEST_F(FindFormStoreTest, MissingAndDamagedValuesKeepTheControls) {
  TSettingsStore store(file);
  store.WriteValue(TFindFormModel::kRegistryKey, "gDir.ItemIndex", "5");
  store.WriteValue(TFindFormModel::kRegistryKey, "cbValues.Checked", "да");
  store.WriteValue(TFindFormModel::kRegistryKey, "CBCASE.CHECKED", "1");
  store.WriteValue(TFindFormModel::kRegistryKey, "history3", "третья");
  model.History = {"старая"};
  model.LoadOptions(store);
  EXPECT_EQ(model.Direction, TFindFormModel::dirDown);
  EXPECT_TRUE(model.Values);
  EXPECT_TRUE(model.Case);
  // The loaded history replaces the one in memory, and "history3" is read even though no other
  // history entry is stored.
  EXPECT_EQ(model.History, std::vector<std::string>{"третья"});
}

}  // namespace
}  // namespace tarq
