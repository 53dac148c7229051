// The typed cell editors headless: the numeric key filter as a table of
// keystrokes, the dictionary column map, and each editor opened over a cell
// of a stand-in report grid, typed into and ended, with what it leaves in
// the cell. The interval dialog's model keeps text and dates in step.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "grid/editbuffer.h"
#include "grid/intervaleditor.h"
#include "grid/typededitors.h"
#include "grid/screencanvas.h"
#include "platform/codepage.h"
#include "tests/grid/fakeviewport.h"
#include "tests/grid/reportgrid.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

std::unique_ptr<TFastNumEditor> NumEditor(const std::string& name) {
  if (name == "Int") return std::make_unique<TFastIntEditor>();
  if (name == "Float1") return std::make_unique<TFastFloat1Editor>();
  if (name == "Float2") return std::make_unique<TFastFloat2Editor>();
  if (name == "Float3") return std::make_unique<TFastFloat3Editor>();
  if (name == "Float4") return std::make_unique<TFastFloat4Editor>();
  if (name == "Float5") return std::make_unique<TFastFloat5Editor>();
  if (name == "Float6") return std::make_unique<TFastFloat6Editor>();
  if (name == "Float20") return std::make_unique<TFastFloat20Editor>();
  return std::make_unique<TFastFloatUnlimEditor>();
}

// One keystroke into a text with a selection [selStart, selEnd].
TEST(NumericKeyFilterTest, TakesOrRefusesEachKeystrokeAsItsEditorsRuleSays) {
  struct TCase {
    const char* editor;
    const char* text;
    int selStart, selEnd;
    char32_t typed;
    bool taken;
    char32_t becomes;
  };
  const TCase cases[] = {
      // Fraction digits counted with the caret at the end.
      {"Float2", "12.3", 4, 4, U'4', true, U'4'},
      {"Float2", "12.34", 5, 5, U'5', false, 0},
      {"Float2", "12.34", 0, 5, U'5', true, U'5'},  // no limit while selected
      {"Float1", "12.3", 0, 4, U'4', false, 0},     // limit while selected
      {"Float1", "12", 2, 2, U'.', true, U'.'},
      {"Float1", "12.3", 4, 4, U'4', false, 0},
      {"Float3", "1.23", 0, 2, U'9', true, U'9'},   // "1.923" still fits three digits
      {"Float3", "1.234", 0, 5, U'9', false, 0},
      {"Float4", "1.2345", 0, 6, U'9', true, U'9'},
      {"Float6", "0.12345", 7, 7, U'6', true, U'6'},
      {"Float6", "0.123456", 8, 8, U'7', false, 0},
      {"Float20", "0.1234567890123456789", 21, 21, U'0', true, U'0'},
      {"Float20", "0.12345678901234567890", 22, 22, U'1', false, 0},
      // A digit in front of the separator is always room.
      {"Float2", "2.34", 0, 0, U'1', true, U'1'},
      // Separators: "," typed as ".", one only, never first.
      {"Float2", "12", 2, 2, U',', true, U'.'},
      {"Float5", "12", 2, 2, U',', true, U'.'},
      {"Float2", "12.3", 4, 4, U',', false, 0},
      {"Float2", "12.3", 2, 2, U'.', false, 0},
      {"Float2", "", 0, 0, U'.', false, 0},
      {"Float2", "12", 0, 0, U',', false, 0},
      // A minus only in front, and only once.
      {"Float2", "12", 0, 0, U'-', true, U'-'},
      {"Float2", "12", 1, 1, U'-', false, 0},
      {"Float2", "-12", 0, 0, U'-', false, 0},
      {"Int", "", 0, 0, U'-', true, U'-'},
      {"Int", "5", 1, 1, U'-', false, 0},
      // Whole numbers take no separator.
      {"Int", "12", 2, 2, U'.', false, 0},
      {"Int", "12", 2, 2, U',', false, 0},
      {"Int", "12", 2, 2, U'7', true, U'7'},
      {"Int", "1.5", 3, 3, U'7', true, U'7'},  // no fraction rule
      // Other characters, whatever the editor, are taken as typed: the cell
      // keeps the text and marks it.
      {"Int", "12", 2, 2, U'a', true, U'a'},
      {"Float2", "12", 2, 2, U' ', true, U' '},
      {"Float2", "12.34", 5, 5, U'e', true, U'e'},
      {"Unlim", "1", 1, 1, U'+', true, U'+'},
      {"Float2", "1", 1, 1, U'я', true, U'я'},
      // Backspace always.
      {"Float2", "12.34", 5, 5, 8, true, 8},
      {"Int", "", 0, 0, 8, true, 8},
      // Unlimited: commas stay and may repeat; "." only once.
      {"Unlim", "1,2", 3, 3, U',', true, U','},
      {"Unlim", "1,2,3", 5, 5, U'.', true, U'.'},
      {"Unlim", "1.2", 3, 3, U',', false, 0},
      {"Unlim", "1.2", 3, 3, U'.', false, 0},
      {"Unlim", "1.23456789", 10, 10, U'9', true, U'9'},
      {"Unlim", "", 0, 0, U',', false, 0},
  };
  for (const TCase& c : cases) {
    char32_t ch = c.typed;
    const bool taken = NumericKeyFilter(NumEditor(c.editor)->Rule(), c.text, c.selStart, c.selEnd, ch);
    const std::string what = std::string(c.editor) + " \"" + c.text + "\" [" + std::to_string(c.selStart) + "," +
                             std::to_string(c.selEnd) + "] + " + U32ToUtf8(std::u32string(1, c.typed));
    EXPECT_EQ(taken, c.taken) << what;
    if (taken) {
      EXPECT_EQ(ch, c.becomes) << what;
    }
  }
}

TEST(DictMapTest, FindsKeyAndDisplayColumns) {
  struct TCase {
    const char* map;
    bool split;
    int key, display;
  };
  const TCase cases[] = {
      {"@;*", false, 1, 2},        {"@", false, 1, 0},           {"", false, 0, 0},
      {"x;@;y;@", false, 2, 4},    {"*;@", false, 2, 1},         {"@;*;@", false, 1, 3},
      {"@;*;*", false, 1, 3},      {"@,code;*", false, 0, 2},    {"@,code;*", true, 1, 2},
      {"name;x,@", true, 2, 0},    {"@;dem:TaxId", false, 1, 0}, {" @;*", false, 0, 2},
  };
  for (const TCase& c : cases) {
    const TDictColumns columns = ParseDictMap(c.map, c.split);
    EXPECT_EQ(columns.Key, c.key) << c.map << " split " << c.split;
    EXPECT_EQ(columns.Display, c.display) << c.map << " split " << c.split;
  }
}

TEST(IntervalTextTest, GivesTheDatesOfAText) {
  const TDateTime fallback = EncodeDate(2024, 12, 31);
  struct TCase {
    const char* text;
    TDateTime start, end;
  };
  const TCase cases[] = {
      {"01.01.2020-31.12.2020", EncodeDate(2020, 1, 1), EncodeDate(2020, 12, 31)},
      {"15.03.2021", EncodeDate(2021, 3, 15), EncodeDate(2021, 3, 15)},
      {"", fallback, fallback},
      {"junk", fallback, fallback},
      // Year-first dates are split at their hyphens.
      {"2020-01-01", fallback, fallback},
      {"2020-01-01-2020-12-31", fallback, fallback},
      {"01.01.2020-x", EncodeDate(2020, 1, 1), fallback},
      {"01.01.2020-31.12.2020-05.05.2005", EncodeDate(2020, 1, 1), EncodeDate(2020, 12, 31)},
      // An impossible date is no date.
      {"31.04.2020-30.04.2020", fallback, EncodeDate(2020, 4, 30)},
  };
  for (const TCase& c : cases) {
    TDateTime start = -1;
    TDateTime end = -1;
    IntervalTextToDates(c.text, fallback, start, end);
    EXPECT_EQ(start, c.start) << c.text;
    EXPECT_EQ(end, c.end) << c.text;
  }
  EXPECT_EQ(IntervalDatesToText(EncodeDate(2021, 3, 5), EncodeDate(2021, 12, 31)), "05.03.2021-31.12.2021");
}

TEST(IntervalTextTest, TheModelKeepsTextAndDatesInStep) {
  TIntervalEditorModel model;
  model.Open("15.03.2021", EncodeDate(2000, 1, 1));
  EXPECT_EQ(model.Start(), EncodeDate(2021, 3, 15));
  EXPECT_EQ(model.End(), EncodeDate(2021, 3, 15));
  model.SetEnd(EncodeDate(2021, 6, 30));
  EXPECT_EQ(model.Text(), "15.03.2021-30.06.2021");
  model.SetStart(EncodeDate(2021, 4, 1));
  EXPECT_EQ(model.Text(), "01.04.2021-30.06.2021");
  model.SetText("bad");
  EXPECT_EQ(model.Start(), EncodeDate(2000, 1, 1));
  EXPECT_EQ(model.End(), EncodeDate(2000, 1, 1));
  EXPECT_EQ(model.Text(), "bad");
}

// Editors over the cells of a stand-in report grid in a fake window.
class TypedEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    grid.SetViewport(&viewport);
    opf = std::make_shared<TTestDictionary>(std::vector<std::string>{
        "01=Общество с ограниченной ответственностью", "02=Акционерное общество", "03=Производственный кооператив"});
    grid.Dictionaries["OPF"] = opf;
  }
  void TearDown() override {
    grid.HideEditor();
    grid.SetViewport(nullptr);
    SetScreenCanvasMaker(nullptr);
  }
  template <class TEditor>
  TEditor* Open(int col, int row) {
    grid.MakeEditor = [](int, int) { return std::make_unique<TEditor>(); };
    grid.SetCursorCell(TPoint{col, row});
    grid.ShowEditor(col, row);
    return dynamic_cast<TEditor*>(grid.GetEditor());
  }
  TFastEditBuffer* Control() { return viewport.lastControl; }
  void Type(std::u32string_view text) {
    for (char32_t ch : text) Control()->TypeChar(ch);
  }
  void Press(uint16_t key, TShiftState shift = 0) { Control()->PressKey(key, shift); }
  std::string Value(int col, int row) { return grid.Cell(col, row).GetText(); }

  TFakeViewport viewport{800, 600};
  TTestRepGrid grid;
  std::shared_ptr<TTestDictionary> opf;
};

TEST_F(TypedEditorTest, NumericEditorsFilterTypingButNotPastingAndAlignRight) {
  grid.Cell(2, 2).SetText("12.5");
  TFastFloat2Editor* editor = Open<TFastFloat2Editor>(2, 2);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(Control()->Alignment, 2);
  EXPECT_EQ(Control()->Text, "12.5");
  Type(U"6");
  Type(U"7,-");  // each refused
  EXPECT_EQ(Control()->Text, "12.56");
  EXPECT_EQ(Control()->Beeps, 3);
  // A letter is no part of a number: taken as typed, for the cell to mark.
  Type(U"x");
  EXPECT_EQ(Control()->Text, "12.56x");
  EXPECT_EQ(Control()->Beeps, 3);
  // Pasted text is not filtered.
  Control()->SelectAll();
  Control()->Clipboard = "1,2,3 руб";
  Press('V', ssCtrl);
  EXPECT_EQ(Control()->Text, "1,2,3 руб");
  // A minus only where the selection ends at the start.
  Control()->SelectAll();
  Type(U"-");
  EXPECT_EQ(Control()->Text, "1,2,3 руб");
  Type(U"7");
  Type(U",");
  Type(U"05");
  Type(U"9");
  EXPECT_EQ(Control()->Text, "7.05");
  Press(VK_RETURN);
  EXPECT_EQ(grid.GetEditor(), nullptr);
  EXPECT_EQ(Value(2, 2), "7.05");

  // Typing on the grid starts a new value through the filter: a letter
  // starts the text with it (the value typed over is not just emptied), a
  // minus a negative number.
  grid.MakeEditor = [](int, int) { return std::make_unique<TFastIntEditor>(); };
  grid.SetCursorCell(TPoint{2, 4});
  grid.KeyPress(U'q');
  ASSERT_NE(grid.GetEditor(), nullptr);
  EXPECT_EQ(Control()->Text, "q");
  EXPECT_EQ(Control()->Beeps, 0);
  grid.HideEditor();
  EXPECT_EQ(Value(2, 4), "q");
  grid.KeyPress(U'-');
  Type(U"3.5");
  EXPECT_EQ(Control()->Text, "-35");
  Press(VK_ESCAPE);
  EXPECT_EQ(Value(2, 4), "q");
}

TEST_F(TypedEditorTest, TheDateEditorStoresDDMMYYYYAndDefaultsToThePeriodThenToday) {
  grid.Cell(3, 1).SetText("5.3.2021");
  TFastDateEditor* editor = Open<TFastDateEditor>(3, 1);
  ASSERT_NE(editor, nullptr);
  auto* picker = dynamic_cast<TFastDateBuffer*>(Control());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->Value, EncodeDate(2021, 3, 5));
  picker->Value = EncodeDate(2022, 2, 1) + 0.5;
  Press(VK_RETURN);
  EXPECT_EQ(Value(3, 1), "01.02.2022");

  // An empty cell starts at the default period; Esc leaves it empty, and so
  // does leaving it without a date picked.
  grid.Period = "31.12.2024";
  Open<TFastDateEditor>(3, 2);
  EXPECT_EQ(dynamic_cast<TFastDateBuffer*>(Control())->Value, EncodeDate(2024, 12, 31));
  Press(VK_ESCAPE);
  EXPECT_EQ(Value(3, 2), "");
  Open<TFastDateEditor>(3, 2);
  grid.SetCursorCell(TPoint{1, 1});
  EXPECT_EQ(Value(3, 2), "");
  // Enter takes the default date shown.
  Open<TFastDateEditor>(3, 2);
  Press(VK_RETURN);
  EXPECT_EQ(Value(3, 2), "31.12.2024");

  // Without a default period (or with an unreadable one), and over an
  // unreadable text: today, which replaces the text only when taken.
  grid.Period = "";
  grid.Cell(3, 3).SetText("2021-03-05");
  editor = Open<TFastDateEditor>(3, 3);
  EXPECT_EQ(dynamic_cast<TFastDateBuffer*>(Control())->Value, Date());
  // Esc brings back the cell's value; the kinds: "D", "T", and "DT" changes
  // nothing.
  editor->SetDateKind("T");
  EXPECT_TRUE(dynamic_cast<TFastDateBuffer*>(Control())->TimeMode);
  editor->SetDateKind("DT");
  EXPECT_TRUE(editor->IsTimeKind());
  editor->SetDateKind("D");
  EXPECT_FALSE(editor->IsTimeKind());
  editor->Activate();
  EXPECT_TRUE(dynamic_cast<TFastDateBuffer*>(Control())->CalendarOpen);
  dynamic_cast<TFastDateBuffer*>(Control())->Value = EncodeDate(2020, 1, 1);
  Press(VK_ESCAPE);
  EXPECT_EQ(Value(3, 3), "2021-03-05");
  Open<TFastDateEditor>(3, 3);
  dynamic_cast<TFastDateBuffer*>(Control())->Value = EncodeDate(2020, 1, 1);
  grid.SetCursorCell(TPoint{1, 1});
  EXPECT_EQ(Value(3, 3), "01.01.2020");
}

TEST_F(TypedEditorTest, TheListEditorShowsTheDisplayColumnAndStoresTheKey) {
  TTestRepRange& cell = grid.Cell(3, 3);
  cell.List = "OPF";
  cell.DictMap = "@;*";
  cell.SetText("02");
  TFastListEditor* editor = Open<TFastListEditor>(3, 3);
  ASSERT_NE(editor, nullptr);
  auto* list = dynamic_cast<TFastListBuffer*>(Control());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Items, (std::vector<std::string>{"Общество с ограниченной ответственностью",
                                                   "Акционерное общество", "Производственный кооператив"}));
  EXPECT_TRUE(list->DroppedDown);
  EXPECT_EQ(list->ItemIndex, 1);  // the cell's value
  EXPECT_EQ(Control()->Text, "");
  Press(VK_DOWN);
  EXPECT_EQ(list->ItemIndex, 2);
  // Enter closes the list and posts Enter to the grid, which ends the edit.
  Press(VK_RETURN);
  EXPECT_FALSE(list->DroppedDown);
  ASSERT_EQ(viewport.posted.size(), 1u);
  EXPECT_EQ(viewport.posted[0].first, VK_RETURN);
  uint16_t key = VK_RETURN;
  grid.KeyDown(key, 0);
  EXPECT_EQ(Value(3, 3), "03");
  viewport.posted.clear();

  // Esc keeps the old value; Alt+Down closes the list too.
  Open<TFastListEditor>(3, 3);
  list = dynamic_cast<TFastListBuffer*>(Control());
  EXPECT_EQ(list->ItemIndex, 2);
  Press(VK_UP);
  Press(VK_ESCAPE);
  EXPECT_EQ(list->ItemIndex, 2);
  grid.HideEditor();
  EXPECT_EQ(Value(3, 3), "03");
  editor = Open<TFastListEditor>(3, 3);
  Press(VK_DOWN, ssAlt);
  EXPECT_FALSE(editor->DroppedDown());
  Press(VK_SPACE);
  EXPECT_TRUE(editor->DroppedDown());
  grid.HideEditor();
  EXPECT_EQ(Value(3, 3), "03");

  // Opened by typing on an empty cell: the first row is chosen.
  grid.Cell(3, 4).List = "OPF";
  grid.Cell(3, 4).DictMap = "@";
  grid.MakeEditor = [](int, int) { return std::make_unique<TFastListEditor>(); };
  grid.SetCursorCell(TPoint{3, 4});
  grid.KeyPress(U'a');
  list = dynamic_cast<TFastListBuffer*>(Control());
  EXPECT_EQ(list->Items, (std::vector<std::string>{"01", "02", "03"}));
  EXPECT_EQ(list->ItemIndex, 0);
  grid.HideEditor();
  EXPECT_EQ(Value(3, 4), "01");

  // A value not in the list, or a cell without a dictionary: nothing chosen,
  // and the cell keeps its value.
  grid.Cell(3, 5).SetText("99");
  grid.Cell(3, 5).List = "nothing";
  Open<TFastListEditor>(3, 5);
  EXPECT_TRUE(dynamic_cast<TFastListBuffer*>(Control())->Items.empty());
  EXPECT_EQ(dynamic_cast<TFastListBuffer*>(Control())->ItemIndex, -1);
  grid.HideEditor();
  EXPECT_EQ(Value(3, 5), "99");
}

TEST_F(TypedEditorTest, TheButtonEditorPicksFromTheDictionary) {
  TTestRepRange& cell = grid.Cell(2, 2);
  cell.List = "OPF";
  cell.ListCap = "Форма";
  cell.DictMap = "@,k;*";
  cell.Shown = "Акционерное общество";
  cell.SetText("02");
  TFastBtnEditor* editor = Open<TFastBtnEditor>(2, 2);
  ASSERT_NE(editor, nullptr);
  // "*": read-only, showing the display text; the value changes only
  // through the button.
  EXPECT_TRUE(editor->IsReadOnly());
  EXPECT_EQ(Control()->Text, "Акционерное общество");
  Type(U"x");
  EXPECT_EQ(Control()->Text, "Акционерное общество");
  opf->Choice = "03";
  cell.Shown = "Производственный кооператив";
  editor->ClickButton();
  EXPECT_EQ(opf->Asked, "OPF|1|Форма|02");
  EXPECT_EQ(Value(2, 2), "03");
  EXPECT_EQ(Control()->Text, "Производственный кооператив");
  Press(VK_RETURN);
  EXPECT_EQ(Value(2, 2), "03");

  // Without "*" the text is edited and saved; a cell without a dictionary
  // has a button that does nothing.
  TTestRepRange& plain = grid.Cell(2, 3);
  plain.List = "none";
  plain.DictMap = "@";
  editor = Open<TFastBtnEditor>(2, 3);
  EXPECT_FALSE(editor->IsReadOnly());
  Type(U"abc");
  editor->ClickButton();
  Press(VK_RETURN);
  EXPECT_EQ(Value(2, 3), "abc");
}

TEST_F(TypedEditorTest, TheIntervalEditorRunsTheDialogOnItsText) {
  std::string seen;
  TDateTime seenDefault = 0;
  SetIntervalEditorHandler([&](std::string& text, TDateTime defaultDate) {
    seen = text;
    seenDefault = defaultDate;
    text = "01.01.2024-31.12.2024";
    return true;
  });
  grid.Period = "31.12.2024";
  grid.Cell(4, 2).SetText("01.01.2023-31.12.2023");
  auto* editor = Open<TFastIntervalEditor>(4, 2);
  ASSERT_NE(editor, nullptr);
  editor->ClickButton();
  EXPECT_EQ(seen, "01.01.2023-31.12.2023");
  EXPECT_EQ(seenDefault, EncodeDate(2024, 12, 31));
  EXPECT_EQ(Value(4, 2), "01.01.2024-31.12.2024");
  EXPECT_EQ(Control()->Text, "01.01.2024-31.12.2024");
  // Cancelled: nothing changes.
  SetIntervalEditorHandler([](std::string& text, TDateTime) {
    text = "changed";
    return false;
  });
  editor->ClickButton();
  EXPECT_EQ(Control()->Text, "01.01.2024-31.12.2024");
  SetIntervalEditorHandler(nullptr);
  Press(VK_ESCAPE);
  EXPECT_EQ(Value(4, 2), "01.01.2023-31.12.2023");
}

// The focus leaves the editor while its dictionary or dialog is shown (for
// that window, or for another control): the grid ends the edit and frees the
// editor, and the pick, coming back afterwards, still goes into its cell.
TEST_F(TypedEditorTest, APickStoredAfterTheEditEndedWhileItsWindowWasShown) {
  TTestRepRange& button = grid.Cell(2, 2);
  button.List = "OPF";
  button.DictMap = "@;*";
  button.SetText("01");
  TTestRepRange& interval = grid.Cell(4, 2);
  interval.SetText("01.01.2023-31.12.2023");
  const auto focusLeaves = [this] {
    ASSERT_NE(grid.GetEditor(), nullptr);
    grid.EditorExit(*grid.GetEditor());
    EXPECT_EQ(grid.GetEditor(), nullptr);
  };
  opf->Choice = "02";
  opf->WhileShown = focusLeaves;
  SetIntervalEditorHandler([&](std::string& text, TDateTime) {
    focusLeaves();
    text = "01.01.2024-31.12.2024";
    return true;
  });
  struct TCase {
    std::function<IFastButtonEditor*()> open;
    TPoint cell;
    const char* picked;
  };
  const TCase cases[] = {
      {[this] { return Open<TFastBtnEditor>(2, 2); }, {2, 2}, "02"},
      {[this] { return Open<TFastIntervalEditor>(4, 2); }, {4, 2}, "01.01.2024-31.12.2024"},
  };
  for (const TCase& c : cases) {
    IFastButtonEditor* editor = c.open();
    ASSERT_NE(editor, nullptr) << c.picked;
    editor->ClickButton();
    EXPECT_EQ(grid.GetEditor(), nullptr) << c.picked;
    EXPECT_EQ(Value(c.cell.X, c.cell.Y), c.picked);
  }
  SetIntervalEditorHandler(nullptr);
}

// The grid turns read-only while an editor is open on a changed value:
// the edit ends (as the focus leaves, or by Return as on a grid that takes
// it, the cursor moving on) without writing the cell, and the grid's owner
// gets the text the editor would have written, so that nothing typed is
// lost or joined to the next value; an editor that would write nothing
// gives nothing.
TEST_F(TypedEditorTest, AnEditEndedOnAGridTurnedReadOnlyHandsItsValueToItsOwner) {
  grid.Cell(3, 1).SetText("5.3.2021");
  TTestRepRange& list = grid.Cell(3, 3);
  list.List = "OPF";
  list.DictMap = "@;*";
  list.SetText("02");
  grid.Cell(1, 2).Type = itDecimal;
  grid.Cell(1, 2).SetText("100");
  std::vector<std::pair<TPoint, std::string>> refused;
  grid.OnEditorValueRefused = [&](TFastGrid&, TPoint cell, const std::string& text) {
    refused.emplace_back(cell, text);
  };
  struct TCase {
    const char* name;
    TPoint cell;
    std::function<void()> edit;
    // Nothing handed on when empty.
    const char* handed;
    const char* kept;
  };
  const TCase cases[] = {
      {"text", {2, 4}, [this] { Open<TFastTextEditor>(2, 4), Type(U"7107"); }, "7107", ""},
      {"date", {3, 1},
       [this] {
         Open<TFastDateEditor>(3, 1);
         dynamic_cast<TFastDateBuffer*>(Control())->Value = EncodeDate(2022, 2, 1);
       },
       "01.02.2022", "5.3.2021"},
      {"list", {3, 3}, [this] { Open<TFastListEditor>(3, 3), Press(VK_DOWN); }, "03", "02"},
      {"aspect", {1, 2}, [this] { Open<TXBRLAspectsEditor>(1, 2), Type(U"dem:Equity"); }, "", "100"},
  };
  for (const bool byReturn : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (byReturn ? ", Return" : ", focus left"));
      refused.clear();
      grid.ReadOnly = false;
      c.edit();
      ASSERT_NE(grid.GetEditor(), nullptr);
      ASSERT_TRUE(grid.GetEditor()->Changed());
      grid.ReadOnly = true;
      if (byReturn) {
        Press(VK_RETURN);
        // A list dropped down closes at the first.
        if (grid.GetEditor() != nullptr) Press(VK_RETURN);
        EXPECT_NE(grid.GetCursorCell(), c.cell);
      } else {
        grid.EditorExit(*grid.GetEditor());
      }
      EXPECT_EQ(grid.GetEditor(), nullptr);
      EXPECT_EQ(Value(c.cell.X, c.cell.Y), c.kept);
      if (*c.handed == 0) {
        EXPECT_TRUE(refused.empty());
      } else {
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].first, c.cell);
        EXPECT_EQ(refused[0].second, c.handed);
      }
    }
  }
  grid.ReadOnly = false;
}

TEST_F(TypedEditorTest, TheAspectsEditorEditsTheAspectOfTypedCellsOnly) {
  TTestRepRange& typed = grid.Cell(1, 2);
  typed.Type = itDecimal;
  typed.Aspect = "dem:Cash";
  typed.SetText("100");
  Open<TXBRLAspectsEditor>(1, 2);
  EXPECT_EQ(Control()->Text, "dem:Cash");
  Control()->SelectAll();
  Type(U"dem:Equity");
  Press(VK_RETURN);
  EXPECT_EQ(typed.Aspect, "dem:Equity");
  EXPECT_EQ(Value(1, 2), "100");
  // Esc leaves both alone.
  Open<TXBRLAspectsEditor>(1, 2);
  Type(U"x");
  Press(VK_ESCAPE);
  EXPECT_EQ(typed.Aspect, "dem:Equity");
  EXPECT_EQ(Value(1, 2), "100");

  TTestRepRange& untyped = grid.Cell(1, 3);
  untyped.Aspect = "kept";
  Open<TXBRLAspectsEditor>(1, 3);
  EXPECT_EQ(Control()->Text, "");
  Type(U"new");
  Press(VK_RETURN);
  EXPECT_EQ(untyped.Aspect, "kept");
  EXPECT_EQ(Value(1, 3), "");
}

}  // namespace
}  // namespace tarq
