// What report cells show and draw: work-mode texts through the formats of
// their styles, caption overrides, header texts, background colours, the
// corner marks and the unit mark, on the recording canvas and on paper.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "grid/findform.h"
#include "printing/gridprinter.h"
#include "printing/fastpages.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

// Expected between the digit groups in the case where format "2;3" splits "1234567".
constexpr const char* kNbsp = "\xC2\xA0";

// Each test starts from a 4x12 grid whose four columns are 240 wide.
class CellDisplayTest : public RepGridTest {
 protected:
  void SetUp() override {
    RepGridTest::SetUp();
    grid->SetSize(TPoint{4, 12});
    for (int col = 1; col <= 4; ++col) grid->SetColWidth(col, 240);
  }

  // Whether one paint of the grid writes text somewhere.
  bool Painted(const std::string& text) {
    // Each call makes one fresh paint. A match needs a text call holding the whole string between
    // quotes, so a shorter text inside a longer one does not count.
    const std::vector<std::string> calls = PaintCalls();
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& call) {
      return call.starts_with("text ") && call.find("'" + text + "'") != std::string::npos;
    });
  }

  // The calls one paint makes for the cell at (col, row): those between its
  // background fill and the next cell's.
  std::vector<std::string> CellCalls(int col, int row) {
    TRecordingCanvas canvas;
    grid->Paint(canvas);
    // Capture starts at a fill whose origin lies within 2 pixels of the cell's top-left corner and
    // stops at any other fill. The result holds the cell's own fills and everything drawn after
    // them, up to the next cell's fill. If sscanf reads nothing, left and top stay 0.
    const TPixelRect r = grid->CellRectToClient(TRect{col, row, col, row}, 0);
    std::vector<std::string> out;
    bool inside = false;
    for (const std::string& call : canvas.calls) {
      if (call.starts_with("fill ")) {
        int left = 0, top = 0;
        std::sscanf(call.c_str(), "fill %d,%d", &left, &top);
        inside = left > r.Left - 3 && left < r.Left + 3 && top > r.Top - 3 && top < r.Top + 3;
      }
      if (inside) out.push_back(call);
    }
    return out;
  }
};

TEST_F(CellDisplayTest, WorkModeShowsValuesThroughTheirStylesFormats) {
  struct Case {
    int itemType;
    int decimals;
    const char* format;  // nullptr: the type's default
    const char* unit;
    bool rubThousands, roundThousands;
    const char* typed;
    const char* shown;
  };
  // For format "2;3" the digits of "1234567" are grouped as 12, 345 and 67, each group preceded by
  // kNbsp.
  const std::string figures = std::string(kNbsp) + "12" + kNbsp + "345" + kNbsp + "67";
  // Worked cases: empty numbers show "-" and negatives go in brackets. For RUB with both thousands
  // flags, 1234567.89 becomes "1 235"; without rounding it becomes "1 234.56789". A text that is
  // no number passes through unchanged.
  const Case cases[] = {
      {itDecimal, 2, nullptr, "", false, false, "", "-"},
      {itInteger, 0, nullptr, "", false, false, "", "-"},
      {itInteger, 0, nullptr, "", false, false, "1500", "1 500"},
      {itInteger, 0, nullptr, "", false, false, "-1500", "(1 500)"},
      {itDecimal, 2, nullptr, "", false, false, "1234.5", "1 234.50"},
      {itDecimal, 2, nullptr, "RUB", true, true, "1234567.89", "1 235"},
      {itDecimal, 2, nullptr, "RUB", true, false, "1234567.89", "1 234.56789"},
      // Thousands are for roubles only.
      {itDecimal, 2, nullptr, "USD", true, true, "1234567.89", "1 234 567.89"},
      {itInteger, 0, nullptr, "", false, false, "abc", "abc"},
      {itDate, 0, nullptr, "", false, false, "31.12.2024", "31.12.2024"},
      {itDate, 0, "dd mmmmmm yyyy", "", false, false, "05.05.2024", "\"05\" мая 2024 г."},
      {itDate, 0, nullptr, "", false, false, "", "-"},
      {itPeriod, 0, nullptr, "", false, false, "01.01.2024-31.03.2024", "01.01.2024-31.03.2024"},
      {itPeriod, 0, "period", "", false, false, "01.01.2024-31.03.2024", "\"01\" января 2024 г.-1-й квартал 2024 г."},
      {itText, 0, "2;3", "", false, false, "1234567", figures.c_str()},
      {itText, 0, "2;x", "", false, false, "1234567", "1234567"},
      {itText, 0, "-", "", false, false, "", "-"},
      {itText, 0, nullptr, "", false, false, "Ромашка", "Ромашка"},
  };
  // Each case rebuilds the grid in design mode and widens column 2 to 480. It sets the style, unit
  // and thousands flags, then switches to work mode before typing the value.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " -> " + c.shown);
    grid->Clear();
    grid->SetWorkMode(wmDesign);
    grid->SetSize(TPoint{4, 4});
    grid->SetColWidth(2, 480);
    TXBRLARange& area = Design(2, 2, c.itemType, "dem:Amount");
    area.GetRepStyle()->SetDecimals(c.decimals);
    area.GetRepStyle()->SetUnit(c.unit);
    if (c.format) area.GetRepStyle()->Format = c.format;
    grid->RubThousands = c.rubThousands;
    grid->RoundThousands = c.roundThousands;
    grid->SetWorkMode(wmWork);
    Cell(2, 2).SetText(c.typed);
    EXPECT_EQ(Cell(2, 2).GetDisplayText(), c.shown);
    // The paint check is skipped only for text items shown as "-".
    if (std::string(c.shown) != "-" || c.itemType != itText) {
      EXPECT_TRUE(Painted(c.shown));
    }
  }
}

TEST_F(CellDisplayTest, EachModeShowsItsAttributeAndWorkModeTheFormattedValue) {
  TXBRLARange& area = Design(2, 3, itDecimal, "dem:Amount");
  area.GetRepStyle()->SetDecimals(2);
  area.GetRepStyle()->SetUnit("RUB");
  area.SetPeriod("@date");
  Design(3, 3, itRowCode);
  grid->RepRow(3)->Prefix = "010";
  // Each mode shows one attribute of the amount cell: its concept, period, unit or decimals. The
  // row-code cell is checked only in design and work mode.
  const struct {
    TXBRLRepWorkMode mode;
    const char* amount;
    const char* code;
  } cases[] = {
      {wmDesign, "[12.34]", "010#l#"}, {wmConcepts, "dem:Amount", ""}, {wmPeriods, "@date", ""},
      {wmUnits, "RUB", ""},            {wmDecimals, "2", ""},          {wmWork, "1 234.50", "010"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    grid->SetWorkMode(c.mode);
    // The value is typed only in work mode, which is the last case, so the earlier modes show the
    // attributes of an empty cell.
    if (c.mode == wmWork) Cell(2, 3).SetText("1234.5");
    EXPECT_EQ(Cell(2, 3).GetDisplayText(), c.amount);
    EXPECT_TRUE(Painted(c.amount));
    if (*c.code) {
      EXPECT_TRUE(Painted(c.code));
    }
  }
}

TEST_F(CellDisplayTest, ConceptDecimalsOverrideTheStyleAndMarkTheUnit) {
  TXBRLARange& area = Design(2, 2, itDecimal, "dem:Amount");
  area.GetRepStyle()->SetDecimals(2);
  area.GetRepStyle()->SetUnit("RUB");
  grid->SetOptions(grid->GetOptions() | OptionBit(goShowUnit));
  grid->SetWorkMode(wmWork);
  Cell(2, 2).SetText("1234.50");
  std::vector<std::string> calls = CellCalls(2, 2);
  const TPixelRect r = grid->CellRectToClient(TRect{2, 2, 2, 2}, 0);
  // With goShowUnit, the mark "unit,decimals" is written 4 pixels in from the cell's top-left
  // corner.
  const std::string mark = "text " + std::to_string(r.Left + 4) + "," + std::to_string(r.Top + 4) + " 'RUB,2'";
  auto markCall = std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(mark); });
  ASSERT_NE(markCall, calls.end());
  // Orange in the plain style while the cell keeps its style's unit and decimals.
  EXPECT_TRUE(std::any_of(calls.begin(), markCall, [](const std::string& c) {
    return c.starts_with("font ") && c.find("style 0 color 008CFF") != std::string::npos;
  }));

  // A decimals value for the concept overrides the style's 2. The value then shows four places,
  // the mark reads RUB,4, and a font call with style 3 precedes the mark.
  grid->ConceptDecimals.SetValue("dem:Amount", "4");
  EXPECT_EQ(Cell(2, 2).GetDisplayText(), "1 234.5000");
  calls = CellCalls(2, 2);
  markCall = std::find_if(calls.begin(), calls.end(),
                          [&](const std::string& c) { return c.find("'RUB,4'") != std::string::npos; });
  ASSERT_NE(markCall, calls.end());
  EXPECT_TRUE(std::any_of(calls.begin(), markCall, [](const std::string& c) {
    return c.starts_with("font ") && c.find("style 3 color 008CFF") != std::string::npos;
  }));
}

TEST_F(CellDisplayTest, CornerMarksFollowFormulasOpenAxesAndTheDisabledState) {
  // The pen colour is the six characters after "pen " in the last pen call. A polyline makes the
  // mark an outline, and a line with no polyline before it makes a filled mark. The result is
  // empty when neither is drawn.
  const auto triangle = [&](int col, int row) -> std::string {
    std::string pen, shape;
    for (const std::string& call : CellCalls(col, row)) {
      if (call.starts_with("pen ")) pen = call.substr(4, 6);
      if (call.starts_with("polyline")) shape = "outline " + pen;
      if (call.starts_with("line ") && shape.empty()) shape = "filled " + pen;
    }
    return shape;
  };
  // The formulas are named ONE or ONE,TWO. Cell (3,2) later has its formula disabled and is
  // expected as an outline.
  Design(1, 2, itDecimal, "dem:A").SetFormula("ONE");
  Design(2, 2, itDecimal, "dem:B").SetFormula("ONE,TWO");
  Design(3, 2, itDecimal, "dem:C").SetFormula("ONE,TWO");
  // The key cell of row 4 carries the open axis dem:NumberAxis, which taxisProps marks as numbered
  // automatically.
  TXBRLARange& key = Design(1, 4, itText);
  key.AddTaxis("dem:NumberAxis");
  Design(2, 4, itDecimal, "dem:D");
  Design(3, 4, itDecimal, "dem:E").SetFormula("ONE");
  grid->taxisProps.Add();
  grid->taxisProps.Items(0).Taxis = "dem:NumberAxis";
  grid->taxisProps.Items(0).Source = tsAutoNumber;
  grid->SetOptions(grid->GetOptions() | OptionBit(goBackground) | OptionBit(goMarkFormulas));
  grid->SetWorkMode(wmWork);
  Cell(3, 2).SetFormulaDisabled(true);
  grid->UserFormulas.SetValue(Cell(2, 4).GetFactKey(), "dem:A*2");
  // A disabled cell gets no triangle and shows "x".
  Cell(3, 4).SetDisabled(true);

  EXPECT_EQ(triangle(1, 2), "filled FF0000");  // blue
  EXPECT_EQ(triangle(2, 2), "filled D30094");  // violet: several assertions
  EXPECT_EQ(triangle(3, 2), "outline D30094");
  EXPECT_EQ(triangle(1, 4), "filled 008CFF");  // orange: numbered automatically
  EXPECT_EQ(Cell(1, 4).GetBgColor(), 0xB5E4FFu);  // peach
  EXPECT_EQ(triangle(2, 4), "filled 008000");  // green: the user's own formula
  grid->UserFormulas.SetValue(Cell(2, 4).GetFactKey(), "*");
  EXPECT_EQ(triangle(2, 4), "filled B469FF");  // pink: not calculated
  EXPECT_EQ(triangle(3, 4), "");
  EXPECT_EQ(Cell(3, 4).GetDisplayText(), "x");

  // Invalid values are red only with the backgrounds on.
  Cell(2, 2).SetText("abc");
  ASSERT_TRUE(Cell(2, 2).IsInvalid());
  EXPECT_EQ(Cell(2, 2).GetBgColor(), 0x0000FFu);
  // With goBackground off, the invalid cell gets F0F0F0 instead.
  grid->SetOptions(grid->GetOptions() & ~OptionBit(goBackground));
  EXPECT_EQ(Cell(2, 2).GetBgColor(), 0xF0F0F0u);
}

TEST_F(CellDisplayTest, AutosizeCellsAreMarkedOutsideWorkModeOnly) {
  Design(2, 2, itText).GetRepStyle()->SetAutosize(true);
  const auto lime = [&] {
    const std::vector<std::string> calls = CellCalls(2, 2);
    // The lime frame is the call "pen 00FF00 3 solid" among the cell's calls.
    return std::find(calls.begin(), calls.end(), "pen 00FF00 3 solid") != calls.end();
  };
  EXPECT_TRUE(lime());
  grid->SetWorkMode(wmWork);
  EXPECT_FALSE(lime());
}

TEST_F(CellDisplayTest, TheFindDialogHighlightsMatchingInputCellsGreen) {
  grid->RangeForRect(TRect{1, 2, 1, 2})->SetText("Выручка");
  Design(2, 2, itText, "dem:A");
  Design(3, 2, itDecimal, "dem:B");
  Design(2, 3, itText, "dem:C");
  Design(3, 3, itText, "dem:D");
  grid->SetOptions(grid->GetOptions() | OptionBit(goBackground));
  grid->SetWorkMode(wmWork);
  Cell(2, 2).SetText("Выручка за год");
  Cell(3, 2).SetText("12");
  Cell(2, 3).SetText("Прочее");
  Cell(3, 3).SetText("выручка");
  const TColor normal = Cell(2, 3).GetBgColor();
  // The colour of the cell's background: its last fill, after the grid's own.
  const auto fill = [&](int col, int row) {
    std::string color;
    for (const std::string& call : CellCalls(col, row))
      if (call.starts_with("fill ")) color = call.substr(call.rfind(' ') + 1);
    return color;
  };

  // The model searches the grid it is given and reports through Message. The count message is the
  // only one expected.
  TFindFormModel find;
  find.Grid = grid.get();
  std::vector<std::string> messages;
  find.Message = [&](const std::string& text, const std::string&, unsigned) { messages.push_back(text); };
  // The lowercase search must match "Выручка за год" and "выручка" but not "12" or "Прочее", so
  // case is ignored and substrings count.
  find.SetText("выручка");
  grid->SetSelection(TRect{1, 1, 1, 1}, true);
  EXPECT_EQ(find.Find(true), TFindFormModel::frHighlighted);
  // Values only: the caption matches as well but is no input cell.
  EXPECT_EQ(find.HighlightCount, 2);
  EXPECT_EQ(messages, std::vector<std::string>{"Подсвечено клеток: 2"});
  for (const auto& [col, row, marked] : {std::tuple{2, 2, true}, {3, 3, true}, {3, 2, false},
                                         {2, 3, false}}) {
    EXPECT_EQ(Cell(col, row).GetHighlighted(), marked) << col << "," << row;
    EXPECT_EQ(Cell(col, row).GetBgColor() == clHighlightMark, marked) << col << "," << row;
  }
  // Painted away from the cursor and the selection, which paint over it.
  grid->SetSelection(TRect{4, 10, 4, 10}, true);
  EXPECT_EQ(fill(2, 2), "00FF00");
  EXPECT_EQ(fill(3, 3), "00FF00");
  EXPECT_NE(fill(2, 3), "00FF00");

  // A caption cell takes the mark but stays as it was painted.
  find.Values = false;
  grid->SetSelection(TRect{1, 1, 1, 1}, true);
  EXPECT_EQ(find.Find(true), TFindFormModel::frHighlighted);
  // The caption at (1,2) becomes the third match.
  EXPECT_EQ(find.HighlightCount, 3);
  EXPECT_TRUE(Cell(1, 2).GetHighlighted());
  EXPECT_NE(Cell(1, 2).GetBgColor(), clHighlightMark);

  // ClearHighlights drops the mark from captions and input cells alike, and (3,3) returns to the
  // colour of an unmatched cell.
  find.ClearHighlights();
  for (const auto& [col, row] : {std::pair{1, 2}, {2, 2}, {3, 3}}) {
    EXPECT_FALSE(Cell(col, row).GetHighlighted()) << col << "," << row;
  }
  EXPECT_EQ(Cell(3, 3).GetBgColor(), normal);
  grid->SetSelection(TRect{4, 10, 4, 10}, true);
  EXPECT_NE(fill(2, 2), "00FF00");
}

TEST_F(CellDisplayTest, CaptionOverridesReplaceCaptionsByRowAndColumn) {
  // Row 5 gets DesignId 77, row 6 gets prefix 020, and column 1 gets prefix 1.
  grid->RangeForRect(TRect{1, 5, 1, 5})->SetText("Выручка");
  grid->RangeForRect(TRect{2, 5, 2, 5})->SetText("Прочее");
  grid->RangeForRect(TRect{1, 6, 1, 6})->SetText("Себестоимость");
  grid->RepRow(6)->Prefix = "020";
  grid->RepCol(1)->Prefix = "1";
  grid->RepRow(5)->DesignId = 77;
  grid->SetRowHeight(5, 60);
  // This override matches row 5 by its DesignId. The escaped \r\n becomes a real line break, and
  // with row 5 at 60 high both lines are painted.
  grid->Captions.Add("rid77#cid1=Выручка\\r\\nот продаж");
  // This one matches row 6 by its row prefix, together with column 1.
  grid->Captions.Add("020#1=Затраты");
  // Keyed by row number 5 rather than the DesignId, this one leaves (2,5) with its own text.
  grid->Captions.Add("rid5#cid2=not the id of this row");
  grid->SetWorkMode(wmWork);
  EXPECT_EQ(Cell(1, 5).GetDisplayText(), "Выручка\r\nот продаж");
  EXPECT_TRUE(Painted("Выручка"));
  EXPECT_TRUE(Painted("от продаж"));
  EXPECT_EQ(Cell(1, 6).GetDisplayText(), "Затраты");
  EXPECT_EQ(Cell(2, 5).GetDisplayText(), "Прочее");
}

TEST_F(CellDisplayTest, HeaderTextsJoinTheCaptionsOfTheTableHeader) {
  // In the loaded form, (3,5) and (3,6) share a column header, while (1,3) has none.
  Load("rcv.xmlm");
  grid->SetWorkMode(wmWork);
  EXPECT_EQ(Cell(3, 5).ColumnHeaderText(), "Сумма задолженности");
  EXPECT_EQ(Cell(3, 6).ColumnHeaderText(), "Сумма задолженности");
  EXPECT_EQ(Cell(1, 3).ColumnHeaderText(), "");
  // Once column 1 is marked Hat, row 6 yields its caption as row header text and row 5 yields
  // none.
  grid->RepCol(1)->Hat = true;
  EXPECT_EQ(Cell(3, 5).RowHeaderText(), "");
  EXPECT_EQ(Cell(3, 6).RowHeaderText(), "Итого (строка 030 бухгалтерского баланса)");
}

TEST_F(CellDisplayTest, AnOpenAxisListCellPrintsWhatTheScreenLeavesOut) {
  // An open-axis list cell keeps its text but is not painted on screen, and its automatic height
  // is 20.
  Design(2, 2, itTaxisList).SetList("dem:Names.taxis");
  grid->SetWorkMode(wmWork);
  Cell(2, 2).SetText("Альфа");
  EXPECT_EQ(Cell(2, 2).GetDisplayText(), "Альфа");
  EXPECT_FALSE(Painted("Альфа"));
  EXPECT_EQ(Cell(2, 2).GetAutoHeight(0), 20);

  TGridPrinter printer(*grid);
  TPrintOptions options;
  // BeginPrint returns the job that PrintPage and EndPrint take. Page 1 must print, and its text
  // calls must hold the cell's text.
  TPrintOptions* job = printer.BeginPrint(&options, 0);
  TRecordingCanvas canvas;
  int height = 0;
  ASSERT_TRUE(printer.PrintPage(1, canvas, job, height));
  printer.EndPrint(job);
  const std::vector<std::string> texts = canvas.Calls("text ");
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                          [](const std::string& c) { return c.find("'Альфа'") != std::string::npos; }));
}

}  // namespace
}  // namespace tarq
