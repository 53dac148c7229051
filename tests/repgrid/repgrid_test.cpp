// The report grid over the demo forms: construction, reading a form into
// areas, the switch to work mode and back, the aspect views as painted, the
// loading guard, editability, cell iteration and the operations over all
// cells, and what a save writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "grid/loadparts.h"
#include "platform/codepage.h"
#include "platform/streams.h"
#include "repgrid/autoheightqueue.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

constexpr const char* kYellow = "00FFFF";  // recorded as the stored BGR value
// Each fill call in PaintCalls ends in its colour as six hex digits, and these strings are
// compared with that text as it stands, so they must match its spelling exactly.
constexpr const char* kOlive = "008080";
constexpr const char* kWhite = "FFFFFF";

// The document of rect as a form file holds it (windows-1251).
std::string SavedBytes(TXBRLRepGrid& grid, const TRect& rect) {
  TMemoryStream stream;
  grid.SaveFragment(stream, rect, false);
  // The stream's bytes are copied raw up to Size(), so the windows-1251 text stays unconverted;
  // the reload test compares these exact bytes.
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// Converted to UTF-8 so the expectations below can be written as plain Cyrillic literals.
std::string Saved(TXBRLRepGrid& grid, const TRect& rect) { return Cp1251ToUtf8(SavedBytes(grid, rect)); }

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one character past each match, so overlapping matches count too: "aa"
  // occurs twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(RepGridTest, StartsInDesignModeWithTheDefaults) {
  EXPECT_EQ(grid->GetWorkMode(), wmDesign);
  EXPECT_TRUE(grid->IsDesignMode());
  // Options form a bit set; a new grid has exactly these four bits and no others.
  EXPECT_EQ(grid->GetOptions(), OptionBit(goMarkFormulas) | OptionBit(goRefHints) | OptionBit(goHeaders) |
                                    OptionBit(goBackground));
  // Grid parameters are name=value lines ending in CRLF, and the period line is where
  // DefaultPeriod comes from.
  EXPECT_EQ(grid->GridParams().Text(), "period=01.01.2000\r\n");
  EXPECT_EQ(grid->DefaultPeriod(), "01.01.2000");
  EXPECT_EQ(grid->GetHeaderSize(), (TPoint{100, 20}));
  EXPECT_TRUE(grid->GetTrackHeaders());
  EXPECT_TRUE(grid->RecalcTaxisOnLoad);
  EXPECT_EQ(grid->CalculateTimes, 2);
  EXPECT_FALSE(grid->Loading());
  // Its parts are the report's own classes.
  EXPECT_NE(dynamic_cast<TXBRLRepStyle*>(&grid->GetDefaultStyle()), nullptr);
  EXPECT_NE(grid->RepRow(1), nullptr);
  EXPECT_NE(grid->RepCol(1), nullptr);

  // Clearing only the goHeaders bit turns header tracking off, so GetTrackHeaders follows that
  // option.
  grid->SetOptions(grid->GetOptions() & ~OptionBit(goHeaders));
  EXPECT_FALSE(grid->GetTrackHeaders());
}

TEST_F(RepGridTest, ReadsADemoFormIntoAreas) {
  Load("bal.xmlm");
  // TPoint is {columns, rows}: the balance form is 4 columns by 16 rows, and Cell below takes
  // (column, row) in the same order.
  ASSERT_EQ(grid->GetSize(), (TPoint{4, 16}));
  // In design mode every range a form file puts in a row is an area, which later serves as the
  // template for work-mode cells.
  for (int r = 1; r <= grid->GetMaxRow(); ++r)
    for (TFastRangeBase* base : grid->GetRow(r).Ranges) EXPECT_NE(dynamic_cast<TXBRLARange*>(base), nullptr);
  TXBRLRepRange& amount = Cell(3, 7);
  EXPECT_EQ(amount.GetConcept(), "dem:FixedAssets");
  EXPECT_EQ(amount.GetPeriod(), "@date");
  EXPECT_EQ(amount.ItemType(), itInteger);
  EXPECT_EQ(amount.StyleUnit(), "RUB");
  EXPECT_EQ(amount.StyleFormat(), "#,##;(#,##);0");
  EXPECT_FALSE(amount.IsDuration());
  EXPECT_TRUE(Cell(2, 7).IsDuration());
  EXPECT_EQ(Cell(3, 3).GetList(), "OPF");
  // The list as read from the file is kept on its own, next to the current list that a designer
  // may change.
  EXPECT_EQ(Cell(3, 3).GetLoadedList(), "OPF");
  EXPECT_EQ(Cell(3, 3).GetDictMap(), "@;*");
  EXPECT_EQ(Cell(1, 7).GetText(), "Основные средства");
  EXPECT_EQ(grid->RepRow(7)->Prefix, "010");
  EXPECT_TRUE(grid->RepRow(5)->Hat);
  EXPECT_TRUE(grid->RepCol(1)->Hat);
  // A namespace read from the form is recorded three ways: in the namespace list and in a lookup
  // in each direction.
  EXPECT_EQ(grid->GetNamespaces().Values("dem"), "http://www.tarq.example/xbrl/demo");
  EXPECT_EQ(grid->NamespaceByPrefix.GetValue("dem"), "http://www.tarq.example/xbrl/demo");
  EXPECT_EQ(grid->PrefixByNamespace.GetValue("http://www.tarq.example/xbrl/demo"), "dem");
  // Columns without a node id are numbered after a whole load.
  EXPECT_EQ(grid->RepCol(3)->NodeId, "auto_node_id_3");
}

TEST_F(RepGridTest, SwitchesToWorkModeAndBack) {
  Load("bal.xmlm");
  // The value is typed in design mode, which the work-mode check below shows is dropped on the
  // switch.
  Cell(3, 7).SetText("1500");
  TXBRLARange* area = dynamic_cast<TXBRLARange*>(&Cell(3, 7));
  ASSERT_NE(area, nullptr);

  // The switch swaps each area in the rows for a report cell that points back to it.
  grid->SetWorkMode(wmWork);
  EXPECT_FALSE(grid->IsDesignMode());
  for (int r = 1; r <= grid->GetMaxRow(); ++r)
    for (TFastRangeBase* base : grid->GetRow(r).Ranges) {
      EXPECT_EQ(dynamic_cast<TXBRLARange*>(base), nullptr) << "row " << r;
      EXPECT_NE(dynamic_cast<TXBRLRepRange*>(base), nullptr) << "row " << r;
    }
  // The cell shares the area it was made from; values are gone, captions
  // and row codes stay.
  TXBRLRepRange& amount = Cell(3, 7);
  EXPECT_EQ(amount.Area, area);
  // Exactly one cell refers to the area, so the count is 1; it stays 1 below after a second switch
  // to work mode.
  EXPECT_EQ(area->RefCount, 1);
  EXPECT_EQ(amount.GetText(), "");
  EXPECT_EQ(amount.GetConcept(), "dem:FixedAssets");
  EXPECT_EQ(Cell(1, 7).GetText(), "Основные средства");
  EXPECT_EQ(Cell(1, 7).GetDisplayText(), "Основные средства");
  EXPECT_EQ(Cell(2, 7).GetDisplayText(), "010");
  // An empty amount shows "-" in work mode, while its text is still empty.
  EXPECT_EQ(amount.GetDisplayText(), "-");
  // The width's second term is 70 here and 50 when the form has rc=1, as the next test shows.
  EXPECT_EQ(grid->GetHeaderSize(), (TPoint{17 + 70, 34}));

  // Back in design mode only the headers change back; the cells stay cells
  // of their areas and show the designer's samples again.
  grid->SetWorkMode(wmDesign);
  EXPECT_EQ(grid->GetHeaderSize(), (TPoint{100, 20}));
  EXPECT_EQ(&Cell(3, 7), &amount);
  // Back in design mode the cell shows the designer's sample in place of the empty value.
  EXPECT_EQ(amount.GetDisplayText(), "123456");
  EXPECT_EQ(Cell(2, 7).GetDisplayText(), "010#l#");

  // Entering work mode again finds no areas left in the rows.
  grid->SetWorkMode(wmWork);
  // The same object comes back because the rows no longer hold areas, so no new cell is made.
  EXPECT_EQ(&Cell(3, 7), &amount);
  EXPECT_EQ(area->RefCount, 1);
}

TEST_F(RepGridTest, WorkModeHeadersAreNarrowerWhenTheFormHasRowCodes) {
  Load("bal.xmlm");
  // The rc attribute is added after loading, and only the header size of the next switch reflects
  // it.
  grid->Attributes.Add("rc=1");
  grid->SetWorkMode(wmWork);
  EXPECT_EQ(grid->GetHeaderSize(), (TPoint{17 + 50, 34}));
}

// (col, row): what a cell shows painted in a mode, and its background.
struct AspectCase {
  TXBRLRepWorkMode mode;
  const char* aspect;
  int col, row;
  // Texts are compared with their quotes, because the loop below keeps the quoted part of a paint
  // call.
  const char* text;  // nullptr: nothing drawn
  const char* fill;
};

TEST_F(RepGridTest, EachAspectViewPaintsWhatItShows) {
  Load("rcv.xmlm");
  const AspectCase cases[] = {
      {wmDesign, "", 3, 5, "123456", kYellow},
      {wmDesign, "", 1, 3, "Наименование дебитора", kWhite},
      {wmConcepts, "", 3, 5, "dem:ReceivableAmount", kYellow},
      {wmConcepts, "", 1, 3, "Наименование дебитора", kWhite},
      {wmConcepts, "", 1, 5, nullptr, kYellow},
      {wmPeriods, "", 3, 5, "@date", kYellow},
      {wmUnits, "", 3, 5, "RUB", kYellow},
      {wmUnits, "", 2, 5, nullptr, kYellow},
      {wmDecimals, "", 3, 5, nullptr, kYellow},
      {wmTaxis, "dem:CounterpartyAxis", 1, 5, "1", kOlive},
      {wmTaxis, "dem:CounterpartyAxis", 3, 5, nullptr, kYellow},
      {wmTaxis, "dem:OtherAxis", 1, 5, nullptr, kYellow},
      {wmScenario, "dem:CounterpartyAxis", 3, 5, "*", kYellow},
      {wmScenario, "dem:CounterpartyAxis", 1, 5, nullptr, kYellow},
      {wmSegments, "", 3, 5, nullptr, kYellow},
      {wmSegments, "", 1, 1, "Расшифровка дебиторской задолженности", kWhite},
  };
  for (const AspectCase& c : cases) {
    // The trace names the mode, aspect and cell, so a failing case shows which row of the table it
    // came from.
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.aspect + " (" + std::to_string(c.col) + "," +
                 std::to_string(c.row) + ")");
    grid->SetWorkMode(c.mode);
    grid->SetWorkModeAspect(c.aspect);
    // The cell's place in pixels, used to pick out the paint calls that fall inside it.
    const TPixelRect cell = grid->CellRectToClient(Cell(c.col, c.row).Rect, 0);
    const auto inside = [&](int x, int y) {
      // Right and bottom are exclusive, so a pixel on the next cell's edge does not count.
      return x >= cell.Left && x < cell.Right && y >= cell.Top && y < cell.Bottom;
    };
    std::vector<std::string> texts, fills;
    for (const std::string& call : PaintCalls()) {
      int x = 0, y = 0;
      // A text call counts only if its anchor is inside the cell; the substring runs from the
      // first quote to the last, so a text holding quotes is kept whole.
      if (call.starts_with("text ") && std::sscanf(call.c_str(), "text %d,%d", &x, &y) == 2 && inside(x, y))
        texts.push_back(call.substr(call.find('\''), call.rfind('\'') - call.find('\'') + 1));
      int l = 0, t = 0, r = 0, b = 0;
      char color[16] = {};
      // A fill counts only if it lies wholly in the cell: its top-left and its last pixel (r-1,
      // b-1) must both be inside. %15s leaves room for the terminator in color.
      if (call.starts_with("fill ") && std::sscanf(call.c_str(), "fill %d,%d,%d,%d %15s", &l, &t, &r, &b, color) == 5 &&
          inside(l, t) && inside(r - 1, b - 1))
        fills.push_back(color);
    }
    if (c.text)
      EXPECT_EQ(texts, std::vector<std::string>{std::string("'") + c.text + "'"});
    else
      EXPECT_TRUE(texts.empty()) << texts.front();
    // The painter clears the cell, then the cell paints its background.
    ASSERT_FALSE(fills.empty());
    // Only the last fill is checked, since the earlier clearing fill covers the same cell.
    EXPECT_EQ(fills.back(), c.fill);
  }
}

TEST_F(RepGridTest, WorkModeColoursValueCellsByWhatTheyHold) {
  Load("rcv.xmlm");
  grid->SetWorkMode(wmWork);
  EXPECT_EQ(Cell(3, 5).GetBgColor(), 0x99FFFFu);  // light yellow: a plain value cell
  EXPECT_EQ(Cell(1, 5).GetBgColor(), 0xB5E4FFu);  // peach: an open-axis key cell
  EXPECT_EQ(Cell(1, 3).GetBgColor(), clNoBackground);
  Cell(3, 5).SetInvalid(true);
  EXPECT_EQ(Cell(3, 5).GetBgColor(), 0x0000FFu);  // red
  // With the background option off, the invalid cell no longer shows its red and gets one fixed
  // colour.
  grid->SetOptions(grid->GetOptions() & ~OptionBit(goBackground));
  EXPECT_EQ(Cell(3, 5).GetBgColor(), 0xF0F0F0u);
}

TEST_F(RepGridTest, NothingOfAGridBeingFilledIsPaintedMeasuredOrReported) {
  Load("rcv.xmlm");
  grid->SetWorkMode(wmWork);
  int changes = 0;
  grid->OnDataChange = [&](TXBRLRepGrid&, TXBRLRepRange*) { ++changes; };
  TXBRLRepRow& row = *grid->RepRow(5);
  const int before = grid->GetRowHeight(5);
  // A 200-character name is meant to need a taller row once it is measured.
  const std::string longName(200, 'W');
  {
    TXBRLRepGrid::TLoadingGuard loading(*grid);
    {
      // Guards nest: the inner guard ending leaves the grid loading, so only the outermost guard
      // ends a load.
      TXBRLRepGrid::TLoadingGuard nested(*grid);
      EXPECT_TRUE(grid->Loading());
    }
    EXPECT_TRUE(grid->Loading());
    Cell(1, 5).SetText(longName);
    Cell(3, 5).SetText("100");
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(PaintCalls().empty());
    // Queued for measuring, not measured.
    EXPECT_TRUE(TAutoHeightQueue::Instance().Contains(row));
    EXPECT_EQ(grid->GetRowHeight(5), before);
  }
  EXPECT_FALSE(grid->Loading());
  EXPECT_FALSE(TAutoHeightQueue::Instance().Contains(row));
  // The outer guard ending works off the queue, so the row is measured, grows and leaves the
  // queue, and the grid paints again.
  EXPECT_GT(grid->GetRowHeight(5), before);
  EXPECT_FALSE(PaintCalls().empty());
  // Edits made while loading are not reported even after the guard ends; only the later edit calls
  // OnDataChange once.
  EXPECT_EQ(changes, 0);
  Cell(3, 5).SetText("200");
  EXPECT_EQ(changes, 1);
}

TEST_F(RepGridTest, BulkChangesReportOnlyWhenTheOwnerAsks) {
  Load("bal.xmlm");
  grid->SetWorkMode(wmWork);
  int changes = 0;
  grid->OnDataChange = [&](TXBRLRepGrid&, TXBRLRepRange*) { ++changes; };
  // With BulkChange on, edits are silent unless NotifyBulkChanges is also set.
  grid->BulkChange = true;
  Cell(3, 7).SetText("1");
  EXPECT_EQ(changes, 0);
  grid->NotifyBulkChanges = true;
  Cell(3, 7).SetText("2");
  EXPECT_EQ(changes, 1);
}

TEST_F(RepGridTest, WhichCellsMayBeEdited) {
  Load("rcv.xmlm");
  // Design mode: the engine's answer.
  EXPECT_TRUE(grid->CanEditCell(TPoint{1, 3}));
  // The dictionary item type is set in design mode, before the switch, so the work-mode cell at
  // (3,6) carries it.
  Cell(3, 6).GetRepStyle()->SetItemType(itDictButton);
  grid->SetWorkMode(wmWork);
  struct Case {
    TPoint cell;
    bool readOnly;
    const char* fixedAxis;
    bool editable;
  } cases[] = {
      {{3, 5}, false, "", true},                       // an amount
      {{1, 3}, false, "", false},                      // a caption
      {{2, 4}, false, "", false},                      // a column code
      {{1, 5}, false, "", true},                       // an open-axis key cell
      {{1, 5}, false, "dem:CounterpartyAxis", false},  // ... whose axis the owner fixed
      {{3, 5}, false, "dem:OtherAxis", true},
      {{3, 5}, true, "", false},                       // read-only grid
      {{3, 6}, true, "", true},                        // a dictionary still opens
      {{4, 2}, false, "", false},                      // inside a merged caption
  };
  // Each case sets ReadOnly and the fixed axes afresh, so no case depends on the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cell.X) + "," + std::to_string(c.cell.Y) + " " + c.fixedAxis);
    grid->ReadOnly = c.readOnly;
    grid->FixedTaxisValues.Clear();
    // A fixed axis is added as "axis=X"; the value X is arbitrary here.
    if (*c.fixedAxis) grid->FixedTaxisValues.Add(std::string(c.fixedAxis) + "=X");
    EXPECT_EQ(grid->CanEditCell(c.cell), c.editable);
  }
}

TEST_F(RepGridTest, IteratesTheCellsStartingInTheRowsWhateverTheColumns) {
  Load("rcv.xmlm");
  std::vector<std::string> seen;
  // TRect is {left, top, right, bottom}: only rows 5 and 6 are chosen, yet every cell of those
  // rows is visited, whatever its column.
  grid->IterateCells(TRect{2, 5, 2, 6},
                     [&](TXBRLRepGrid&, int row, int position, TXBRLRepRow& repRow, TXBRLRepRange& cell, void* data,
                         bool&) {
                       EXPECT_EQ(&repRow, grid->RepRow(row));
                       EXPECT_EQ(data, this);
                       seen.push_back(std::to_string(row) + ":" + std::to_string(position) + ":" +
                                      std::to_string(cell.Rect.Left));
                     },
                     this);
  // Position is the cell's index among its row's ranges: row 6 has two cells, which start in
  // columns 1 and 3.
  EXPECT_EQ(seen, (std::vector<std::string>{"5:0:1", "5:1:2", "5:2:3", "5:3:4", "6:0:1", "6:1:3"}));

  // A cancel ends the whole walk; ProcessCells hands the mode on.
  int calls = 0;
  grid->OnProcessCells = [&](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange&, int mode, bool& cancel) {
    EXPECT_EQ(mode, 7);
    // The second call sets cancel, and no call follows it, across rows as well.
    cancel = ++calls == 2;
  };
  grid->ProcessAllCells(7);
  EXPECT_EQ(calls, 2);
}

TEST_F(RepGridTest, ClearsZerosAndDashesOnly) {
  Load("rcv.xmlm");
  grid->SetWorkMode(wmWork);
  // Three more rows of the open axis, as clones of the template row.
  grid->DuplicateRows(6, 5, 5, 0);
  grid->DuplicateRows(6, 5, 5, 0);
  grid->DuplicateRows(6, 5, 5, 0);
  const struct {
    TPoint cell;
    const char* value;
    const char* after;
  } cases[] = {
      {{3, 5}, "0", ""},      {{3, 6}, "0.00", ""}, {{3, 7}, "0.01", "0.01"}, {{3, 8}, "-", ""},
      {{2, 5}, "-", ""},      {{2, 6}, "abc", "abc"}, {{1, 7}, " - ", ""},    {{3, 9}, "", ""},
  };
  for (const auto& c : cases) Cell(c.cell.X, c.cell.Y).SetText(c.value);
  grid->ClearZeroValues();
  for (const auto& c : cases) EXPECT_EQ(Cell(c.cell.X, c.cell.Y).GetText(), c.after) << c.value;
  // One step takes it back.
  grid->Undo();
  EXPECT_EQ(Cell(3, 6).GetText(), "0.00");
  EXPECT_EQ(Cell(2, 5).GetText(), "-");
}

TEST_F(RepGridTest, ResolvesPeriodsFromMacrosAndTheTree) {
  grid->SetDefaultPeriod("31.12.2024");
  std::string text;
  // A macro such as @date resolves to the grid's default period.
  grid->ResolvePeriod("@date", nullptr, text);
  EXPECT_EQ(text, "31.12.2024");
  grid->ResolvePeriod("{unknown}", nullptr, text);
  EXPECT_EQ(text, "");
  // A name with no macro is looked up in PeriodTree, and an unknown name gives an empty text.
  grid->PeriodTree.SetValue("{year}", "01.01.2024-31.12.2024");
  grid->ResolvePeriod("{year}", nullptr, text);
  EXPECT_EQ(text, "01.01.2024-31.12.2024");
  // A tree of the caller's wins over the grid's own, even over a macro.
  TPeriodTree other;
  other.SetValue("@date", "2024-06-30");
  grid->ResolvePeriod("@date", &other, text);
  EXPECT_EQ(text, "2024-06-30");
  // Once the caller passes a tree, only that tree is consulted: {year} is missing from it and
  // comes back empty, although the grid's own tree has it.
  grid->ResolvePeriod("{year}", &other, text);
  EXPECT_EQ(text, "");
}

TEST_F(RepGridTest, ClearDataDropsClonesAndEmptiesTheRest) {
  Load("rcv.xmlm");
  grid->SetWorkMode(wmWork);
  // Row 6 becomes a clone of the template; ClearData removes it, so the maximum row falls from 7
  // back to 6.
  grid->DuplicateRows(6, 5, 5, 0);
  grid->RepRow(6)->SetOid("2");
  grid->RepRow(5)->Aspects().SetValue("dem:CounterpartyAxis", "ООО Ромашка");
  Cell(3, 5).SetText("100");
  Cell(3, 6).SetText("200");
  ASSERT_EQ(grid->GetMaxRow(), 7);
  grid->ClearData();
  EXPECT_EQ(grid->GetMaxRow(), 6);
  EXPECT_EQ(grid->RepRow(5)->Aspects().GetValue("dem:CounterpartyAxis"), "");
  // The axis entry stays in the template row with its value emptied, and is not removed.
  EXPECT_EQ(grid->RepRow(5)->Aspects().Count(), 1);
  EXPECT_EQ(Cell(3, 5).GetText(), "");
  EXPECT_EQ(Cell(1, 6).GetText(), "Итого (строка 030 бухгалтерского баланса)");
  // One undo step brings it all back.
  grid->Undo();
  EXPECT_EQ(grid->GetMaxRow(), 7);
  EXPECT_EQ(Cell(3, 6).GetText(), "200");
}

TEST_F(RepGridTest, NumbersOpenAxisItemsByTheNestingOfTheirAspects) {
  grid->SetSize(TPoint{3, 7});
  const char* const aspects[] = {"", "A", "A,B", "A", "C", "A,B,D", ""};
  for (int r = 1; r <= 7; ++r) {
    std::string names = aspects[r - 1];
    // Splits the names at commas; when no comma is left, comma - at exceeds the remaining length,
    // so substr takes the rest. An empty string adds nothing.
    for (size_t at = 0; !names.empty();) {
      const size_t comma = names.find(',', at);
      grid->RepRow(r)->Aspects().FindOrAdd(names.substr(at, comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  }
  grid->RepCol(2)->Aspects().FindOrAdd("Z");
  grid->RebuildTaxisLists();
  // Only the number of aspects counts, not their names: "C" numbers like "A" as "1", Depth equals
  // the count, and a row with none gets no oid.
  const char* const oids[] = {"", "1", "1.1", "1", "1", "1.1.1", ""};
  const int depths[] = {0, 1, 2, 1, 1, 3, 0};
  for (int r = 1; r <= 7; ++r) {
    EXPECT_EQ(grid->RepRow(r)->Oid(), oids[r - 1]) << r;
    EXPECT_EQ(grid->RepRow(r)->Depth(), depths[r - 1]) << r;
  }
  // Columns are numbered on their own axis, apart from the rows.
  EXPECT_EQ(grid->RepCol(2)->Oid(), "1");
  EXPECT_TRUE(grid->HasAspects());
  // The lists are registered anew over the whole axis.
  EXPECT_FALSE(grid->RowAxis().Extents().empty());
}

TEST_F(RepGridTest, SavesTemplateItemsAndItsSectionsOnlyForTheWholeGrid) {
  Load("rcv.xmlm");
  // The form gives both already.
  grid->typedDomains.SetValues("dem:CounterpartyAxis", "dem:CounterpartyName");
  grid->Attributes.SetValues("xbrlRole", "Расшифровка");
  grid->SetLists("[L1]\r\n01=Один\r\n02");
  grid->modelId = "RCV";
  grid->SetWorkMode(wmWork);
  grid->DuplicateRows(6, 5, 5, 0);
  // The clone gets its own oid, which lets the check below tell whether clone rows are written.
  grid->RepRow(6)->SetOid("2");

  const std::string whole = Saved(*grid, TRect{1, 1, grid->GetMaxCol(), grid->GetMaxRow()});
  // Only the template row goes into the file: oid 1 appears once and the clone's oid 2 never.
  EXPECT_EQ(Count(whole, "oid=\"1\""), 1) << whole;
  EXPECT_EQ(Count(whole, "oid=\"2\""), 0);
  EXPECT_NE(whole.find("xmlns:dem=\"http://www.tarq.example/xbrl/demo\""), std::string::npos);
  EXPECT_NE(whole.find("model=\"RCV\""), std::string::npos);
  // The sections come in this order, lists, attributes, then typedDomains, each line ending in
  // CRLF, and a list item without "=" is written as it stands.
  EXPECT_NE(whole.find("<lists>\r\n<list id=\"L1\">\r\n<item>01=Один</item>\r\n<item>02</item>\r\n</list>\r\n"
                       "</lists>\r\n<attributes>\r\n<xbrlRole>Расшифровка</xbrlRole>\r\n</attributes>\r\n"
                       "<typedDomains>\r\n<dem:CounterpartyAxis>dem:CounterpartyName</dem:CounterpartyAxis>\r\n"
                       "</typedDomains>\r\n"),
            std::string::npos)
      << whole;
  EXPECT_NE(whole.find("concept=\"dem:ReceivableAmount\" period=\"@date\" "
                       "scenario_1=\"dem:CounterpartyAxis=*\" pt=\"instant\""),
            std::string::npos);
  // Column node ids numbered at load are not the form's.
  EXPECT_EQ(whole.find("auto_node_id_"), std::string::npos);

  const std::string part = Saved(*grid, TRect{1, 1, 2, 2});
  // A rect smaller than the whole grid leaves out the grid-wide sections.
  EXPECT_EQ(part.find("<attributes>"), std::string::npos);
  EXPECT_EQ(part.find("<typedDomains>"), std::string::npos);
  EXPECT_EQ(part.find("<lists>"), std::string::npos);
}

TEST_F(RepGridTest, ReloadingWhatItSavedGivesTheSameForm) {
  Load("rcv.xmlm");
  // Raw bytes are compared, so any difference in the code page also counts as a change.
  const std::string first = SavedBytes(*grid, TRect{1, 1, grid->GetMaxCol(), grid->GetMaxRow()});
  TXBRLRepGrid other;
  TMemoryStream stream;
  stream.WriteBuffer(first.data(), static_cast<int64_t>(first.size()));
  // Rewound so LoadFragment reads from the first byte that was written.
  stream.SetPosition(0);
  TRect loaded;
  other.LoadFragment(stream, TPoint{0, 0}, loaded, gpAll);
  // The loaded rect covers the rcv form's 4 columns and 6 rows.
  EXPECT_EQ(loaded, (TRect{1, 1, 4, 6}));
  // All but the grid's own id.
  const auto withoutId = [](std::string text) {
    const size_t at = text.find(" id=\"{");
    // Removes the first id="{...}" attribute: the search for the closing quote starts at at+5,
    // past the opening quote at at+4.
    return text.erase(at, text.find('"', at + 5) + 1 - at);
  };
  EXPECT_EQ(withoutId(SavedBytes(other, TRect{1, 1, other.GetMaxCol(), other.GetMaxRow()})), withoutId(first));
  TXBRLRepRange* key = other.RangeAt(TPoint{1, 5}, true);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->GetTaxis(0), "dem:CounterpartyAxis");
  // The reloaded template row carries the axis as an aspect with the value 1, which is its
  // numbering.
  EXPECT_EQ(other.RepRow(5)->Aspects().GetInt("dem:CounterpartyAxis"), 1);
}

TEST_F(RepGridTest, ClearEmptiesTheReportState) {
  Load("bal.xmlm");
  grid->Attributes.Add("rc=1");
  grid->typedDomains.Add("a=b");
  grid->modelId = "BAL";
  grid->VisibilityTags.Add("t");
  grid->Clear();
  // Clear shrinks the grid to one cell and empties every report list set above, the model id too.
  EXPECT_EQ(grid->GetSize(), (TPoint{1, 1}));
  EXPECT_EQ(grid->Attributes.Count(), 0);
  EXPECT_EQ(grid->typedDomains.Count(), 0);
  EXPECT_EQ(grid->VisibilityTags.Count(), 0);
  EXPECT_EQ(grid->GetNamespaces().Count(), 0);
  EXPECT_EQ(grid->NamespaceByPrefix.Count(), 0);
  EXPECT_TRUE(grid->modelId.empty());
}

TEST_F(RepGridTest, PrintTasksAskTheOwnerFirst) {
  Load("bal.xmlm");
  auto context = std::make_unique<TPrintOptions>();
  context->Area = TRect{1, 2, 3, 4};
  std::string asked;
  // The owner sees the task name first and can cancel by setting go to false.
  grid->OnBeforePrint = [&](TXBRLRepGrid&, const std::string& task, bool& go) {
    asked = task;
    go = task != "skip";
  };
  EXPECT_NE(grid->MakeTask("BAL", context), nullptr);
  EXPECT_EQ(asked, "BAL");
  // Making the task resets the context's print area to all zeros; the context stays with the
  // caller, who reuses it below.
  EXPECT_EQ(context->Area, (TRect{0, 0, 0, 0}));
  EXPECT_EQ(grid->MakeTask("skip", context), nullptr);
}

}  // namespace
}  // namespace tarq
