// Cell input: what each kind of report cell does with a text typed, pasted,
// imported or loaded into it (stored as given, normalised, checked and
// marked invalid, looked up in a dictionary), the editor each kind offers,
// open-axis key cells, and input patterns from form files.
#include <gtest/gtest.h>

#include <map>
#include <typeinfo>

#include "grid/dictionary.h"
#include "grid/editbuffer.h"
#include "grid/gridinput.h"
#include "grid/typededitors.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "repgrid/patterncache.h"
#include "repgrid/taxisprops.h"
#include "runtime/messagehook.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

// Records of "="-separated columns; a lookup appends every column of the
// record whose column `column` equals the key. The Ex form notes its filter.
class TRecordsDictionary : public IFastDictionary, public IFastDictionaryEx {
 public:
  // Keeps the records as given. withFilter decides whether CheckValueEx notes each filter it is
  // passed in Filters.
  explicit TRecordsDictionary(std::vector<std::string> records, bool withFilter = false)
      : records_(std::move(records)), withFilter_(withFilter) {}
  // Tries the records in order, splitting each at '=' into columns and comparing the 1-based
  // column `column` with key. On the first match it appends every column of that record to fields
  // and returns true. If no record matches, it returns false and adds nothing. For example, the
  // record "01=Рубль=RUB" with column 1 and key "01" adds "01", "Рубль" and "RUB". The id and
  // verify arguments are not used.
  bool CheckValue(const std::string&, int column, bool, TStringList& fields, const std::string& key) override {
    for (const std::string& record : records_) {
      std::vector<std::string> columns;
      // Splits at each '='. When no '=' is left, to is npos and substr takes the rest, so "a=b"
      // gives "a" and "b", and a record without '=' gives one column.
      for (size_t from = 0;;) {
        const size_t to = record.find('=', from);
        columns.push_back(record.substr(from, to - from));
        if (to == std::string::npos) break;
        from = to + 1;
      }
      // A column outside 1..columns.size(), such as 0 or 4 for a three-column record, skips the
      // record instead of indexing past the vector.
      if (column < 1 || column > static_cast<int>(columns.size()) || columns[column - 1] != key) continue;
      for (const std::string& field : columns) fields.Add(field);
      return true;
    }
    return false;
  }
  // Selecting and filling lists do nothing here, so the tests below reach the records only through
  // CheckValue and CheckValueEx.
  bool SelectValue(const std::string&, int, const std::string&, std::string&) override { return false; }
  void FillList(const std::string&, int, TStringList&) override {}
  void Reset() override {}
  // Without withFilter this is the same lookup as CheckValue. With it, the filter is recorded
  // first, so every call is noted, whether or not a record matches.
  bool CheckValueEx(const std::string& id, int column, bool verify, TStringList& fields, const std::string& key,
                    const std::string& filter) override {
    if (!withFilter_) return CheckValue(id, column, verify, fields, key);
    Filters.push_back(filter);
    return CheckValue(id, column, verify, fields, key);
  }
  bool SelectValueEx(const std::string&, int, const std::string&, std::string&, const std::string&) override {
    return false;
  }
  void FillListEx(const std::string&, int, TStringList&, const std::string&) override {}

  // Filters passed to CheckValueEx, in call order. It is filled only when the dictionary was built
  // with withFilter.
  std::vector<std::string> Filters;

 private:
  std::vector<std::string> records_;
  bool withFilter_;
};

// Base fixture for cell input. The dictionary registry exists for the whole test, so
// RegisterDictionary can be called after the grid is set up.
class CellInputTest : public RepGridTest {
 protected:
  void SetUp() override {
    RepGridTest::SetUp();
    CreateDictionaryRegistry();
    // Every cell designed in these tests stays within columns 1 to 6 and rows 1 to 8.
    grid->SetSize(TPoint{6, 8});
  }
  // Teardown runs in the reverse order of SetUp: the grid goes first, then the registry it may
  // still look dictionaries up in.
  void TearDown() override {
    RepGridTest::TearDown();
    FreeDictionaryRegistry();
  }

  // The tests design their cells first and call this before entering any text, so every check
  // below runs in work mode.
  void Work() { grid->SetWorkMode(wmWork); }
};

// ---- What a typed text becomes, by cell kind --------------------------------------------

TEST_F(CellInputTest, TypedTextsAreStoredNormalisedAndMarkedByTheirCellsCheck) {
  // One kind of cell: its item type, the decimals of its style and its pattern, where an empty
  // pattern means none.
  struct Kind {
    int itemType;
    int decimals;
    const char* pattern;
  };
  // std::map walks these in name order, so the loop below places them as date (1,1), dec0 (2,1),
  // dec2 (3,1), genid (4,1), inn (5,1), int (6,1), period (1,2), text (2,2), time (3,2).
  const std::map<std::string, Kind> kinds = {
      {"text", {itText, 0, ""}},
      {"inn", {itText, 0, "^(\\d{10}|\\d{12})$"}},
      {"int", {itInteger, 0, ""}},
      {"dec0", {itDecimal, 0, ""}},
      {"dec2", {itDecimal, 2, ""}},
      {"date", {itDate, 0, ""}},
      {"time", {itTime, 0, ""}},
      {"period", {itPeriod, 0, ""}},
      {"genid", {itGeneratedId, 0, "[A-Z]\\d+"}},
  };
  // Each case gives a kind, the text typed, what GetText reads afterwards and whether the cell is
  // marked invalid.
  const struct {
    const char* kind;
    const char* typed;
    const char* value;  // what GetText reads
    bool invalid;
  } cases[] = {
      {"text", "Иванов И.И.", "Иванов И.И.", false},
      {"text", " leading blank", " leading blank", false},
      {"inn", "1234567890", "1234567890", false},
      {"inn", "123456789012", "123456789012", false},
      {"inn", "12345", "12345", true},
      {"inn", "12345678901", "12345678901", true},
      {"int", "(1 234)", "-1234", false},
      {"int", "1'000'000", "1000000", false},
      {"int", "+7", "+7", false},
      {"int", "-2147483648", "-2147483648", false},
      // An amount in roubles past 2^31, up to what 64 bits hold.
      {"int", "2147483648", "2147483648", false},
      {"int", "3 000 000 000", "3000000000", false},
      {"int", "9223372036854775807", "9223372036854775807", false},
      {"int", "-9223372036854775808", "-9223372036854775808", false},
      {"int", "9223372036854775808", "9223372036854775808", true},
      {"int", "12.5", "12.5", true},
      {"int", "$1F", "$1F", true},
      {"int", "abc", "abc", true},
      {"dec0", "12.345", "12.345", false},
      {"dec0", "1e3", "1e3", false},
      {"dec0", "( 7.5)", "-7.5", false},
      {"dec0", "inf", "inf", true},
      {"dec2", "5", "5.00", false},
      {"dec2", "0.125", "0.125", false},
      {"dec2", ".5", ".50", false},
      // A comma is no decimal point to the check; read back it is one.
      {"dec2", "1,5", "1.50", true},
      {"dec2", "1.2.3", "1.2.3", true},
      {"date", "31.12.2024", "31.12.2024", false},
      {"date", "31.02.2024", "31.02.2024", true},
      {"date", "2024-12-31", "2024-12-31", true},
      {"time", "anything", "anything", false},
      {"period", "01.01.2024-31.12.2024", "01.01.2024-31.12.2024", false},
      {"period", "31.12.2024", "31.12.2024", false},
      {"period", "01.01.2024-", "01.01.2024-", true},
      {"period", "01.01.2024-32.12.2024", "01.01.2024-32.12.2024", true},
      {"genid", "A17", "A17", false},
      {"genid", "17A", "17A", true},
  };
  // Maps each kind's name to the column and row of its cell, so the cases can find their cells.
  std::map<std::string, std::pair<int, int>> placeOf;
  int row = 1, col = 1;
  for (const auto& [name, kind] : kinds) {
    TXBRLARange& cell = Design(col, row, kind.itemType, "dem:" + name);
    cell.GetRepStyle()->SetDecimals(kind.decimals);
    cell.AssignPattern(kind.pattern);
    placeOf[name] = {col, row};
    // The comma operator wraps to column 1 of the next row after column 6.
    if (++col > 6) col = 1, ++row;
  }
  Work();
  for (const auto& c : cases) {
    const auto [x, y] = placeOf.at(c.kind);
    TXBRLRepRange& cell = Cell(x, y);
    // Each case starts from an empty cell, so its text is always a change and never compared with
    // the previous case's value.
    cell.SetText("");
    cell.SetText(c.typed);
    EXPECT_EQ(cell.GetText(), c.value) << c.kind << " " << c.typed;
    EXPECT_EQ(cell.IsInvalid(), c.invalid) << c.kind << " " << c.typed;
    // Refused or not, the text is kept as the user gave it.
    EXPECT_EQ(cell.GetDisplayText().empty(), std::string(c.typed).empty()) << c.kind;
    // An empty text is never invalid.
    cell.SetText("");
    EXPECT_FALSE(cell.IsInvalid()) << c.kind;
  }
}

// A number equal to the stored one, whether in its normalised form or padded with blanks, fires no
// change and returns false from ValidateInput.
TEST_F(CellInputTest, TheSameNumberTypedAgainChangesNothing) {
  Design(2, 2, itDecimal, "dem:Amount").GetRepStyle()->SetDecimals(2);
  Work();
  TXBRLRepRange& cell = Cell(2, 2);
  int changes = 0;
  // Counts each OnDataChange the grid fires.
  grid->OnDataChange = [&](TXBRLRepGrid&, TXBRLRepRange*) { ++changes; };
  cell.SetText("5");
  EXPECT_EQ(cell.GetText(), "5.00");
  // The two decimals are added on reading: the cell stores "5" as typed, and GetText pads it to
  // "5.00".
  EXPECT_EQ(cell.StoredText(), "5");
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(cell.ValidateInput("5.00"));
  EXPECT_FALSE(cell.ValidateInput(" 5.00 "));
  EXPECT_EQ(changes, 1);
  // The filled-row count follows empty and filled.
  EXPECT_EQ(grid->RepRow(2)->FilledCount, 1);
  cell.SetText("");
  EXPECT_EQ(grid->RepRow(2)->FilledCount, 0);
}

// While loading, a decimal is rounded to its style's decimals unless a concept override or an
// integer type says otherwise. Typing is never rounded.
TEST_F(CellInputTest, LoadedNumbersAreRoundedToTheDecimalsOfTheirFact) {
  TXBRLARange& plain = Design(1, 1, itDecimal, "dem:Rate");
  plain.GetRepStyle()->SetDecimals(2);
  plain.GetRepStyle()->SetUnit("pure");
  TXBRLARange& zero = Design(2, 1, itDecimal, "dem:Zero");
  zero.GetRepStyle()->SetDecimals(2);
  Design(3, 1, itInteger, "dem:Count").GetRepStyle()->SetUnit("pure");
  // A concept override of 0 for dem:Zero, whose style says 2.
  grid->ConceptDecimals.SetValue("dem:Zero", "0");
  Work();
  {
    // Texts set while the guard lives count as loaded. Loading ends when the guard is destroyed at
    // the closing brace.
    TXBRLRepGrid::TLoadingGuard loading(*grid);
    Cell(1, 1).SetText("1.23456");
    Cell(2, 1).SetText("1.23456");
    Cell(3, 1).SetText("41.6");
  }
  // "1.23456" loaded with decimals 2 reads "1.23".
  EXPECT_EQ(Cell(1, 1).GetText(), "1.23");
  // The override 0 keeps what was loaded; read back it is not cut either.
  EXPECT_EQ(Cell(2, 1).GetText(), "1.23456");
  // Decimals 0 of the style stand for no rounding.
  EXPECT_EQ(Cell(3, 1).GetText(), "41.6");
  // A fraction loaded into an integer cell is kept as text but marked invalid.
  EXPECT_TRUE(Cell(3, 1).IsInvalid());
  // Typed values are not rounded.
  Cell(1, 1).SetText("2.3456");
  // Typed with more digits than the two decimals, the text is neither cut nor padded.
  EXPECT_EQ(Cell(1, 1).GetText(), "2.3456");
}

// A read-only grid ignores typed text but still takes what is set under a loading guard.
TEST_F(CellInputTest, AReadOnlyGridTakesTextsOnlyWhileLoading) {
  Design(1, 1, itText, "dem:Name");
  Work();
  grid->ReadOnly = true;
  // Typed into a read-only grid, the text is dropped.
  Cell(1, 1).SetText("typed");
  EXPECT_EQ(Cell(1, 1).GetText(), "");
  {
    TXBRLRepGrid::TLoadingGuard loading(*grid);
    Cell(1, 1).SetText("loaded");
  }
  EXPECT_EQ(Cell(1, 1).GetText(), "loaded");
}

// The map "@;*;dem:Code" takes the key, the caption, and a third column into the dem:Code cell of
// the same row. So "01" stores "Рубль" and writes "RUB" into cell (2,1).
TEST_F(CellInputTest, OneUndoTakesBackATextAndWhatItSetElsewhere) {
  TXBRLARange& list = Design(1, 1, itList, "dem:Currency");
  list.SetList("CUR");
  list.SetDictMap("@;*;dem:Code");
  Design(2, 1, itText, "dem:Code");
  Work();
  RegisterDictionary("CUR", std::make_shared<TRecordsDictionary>(
                                std::vector<std::string>{"01=Рубль=RUB", "02=Евро=EUR"}));
  Cell(1, 1).SetText("01");
  ASSERT_EQ(Cell(2, 1).GetText(), "RUB");
  Cell(1, 1).SetText("02");
  ASSERT_EQ(Cell(1, 1).StoredText(), "Евро");
  // The first undo brings back the key "01" and its caption. The second leaves the list cell empty
  // and also empties the dem:Code cell that the first text filled.
  grid->Undo();
  EXPECT_EQ(Cell(1, 1).GetText(), "01");
  EXPECT_EQ(Cell(1, 1).StoredText(), "Рубль");
  grid->Undo();
  EXPECT_EQ(Cell(1, 1).GetText(), "");
  EXPECT_EQ(Cell(1, 1).StoredText(), "");
  EXPECT_EQ(Cell(2, 1).GetText(), "");
}

// ---- Typed through the editors ------------------------------------------------------------

class TypingTest : public CellInputTest {
 protected:
  // The first character goes to the grid, which is expected to open an editor. The rest go to that
  // editor's control, and Return ends the edit, after which no editor may remain. text must not be
  // empty, because front() on an empty view is undefined.
  void Type(int col, int row, std::u32string_view text) {
    grid->SetCursorCell(TPoint{col, row});
    grid->KeyPress(text.front());
    ASSERT_NE(grid->GetEditor(), nullptr);
    for (char32_t ch : text.substr(1)) viewport.lastControl->TypeChar(ch);
    viewport.lastControl->PressKey(VK_RETURN, 0);
    ASSERT_EQ(grid->GetEditor(), nullptr);
  }
};

// Each editor filters what is typed. Once the edit ends, the cell normalises the text and checks
// it against its type or pattern.
TEST_F(TypingTest, WhatEachEditorLetsThroughIsCheckedWhenTheEditEnds) {
  Design(1, 1, itInteger, "dem:Count");
  Design(2, 1, itDecimal, "dem:Amount").GetRepStyle()->SetDecimals(2);
  Design(3, 1, itText, "dem:Inn").AssignPattern("\\d{10}");
  Design(4, 1, itDate, "dem:Due");
  Work();
  // The integer editor refuses the point as it is typed; the blank goes
  // when the cell normalises the number.
  Type(1, 1, U"-1 2.5");
  // With the point refused, "-1 2.5" reaches the cell as "-1 25", and the blank is dropped, giving
  // "-125".
  EXPECT_EQ(Cell(1, 1).GetText(), "-125");
  EXPECT_FALSE(Cell(1, 1).IsInvalid());
  // Letters typed over an amount are kept, shown and marked, with the
  // reason in the hint; the amount is not emptied.
  Type(2, 1, U"900");
  // 900 is read with the two decimals of the style.
  ASSERT_EQ(Cell(2, 1).GetText(), "900.00");
  Type(2, 1, U"abc");
  EXPECT_EQ(Cell(2, 1).GetText(), "abc");
  EXPECT_EQ(Cell(2, 1).GetDisplayText(), "abc");
  EXPECT_TRUE(Cell(2, 1).IsInvalid());
  // Reads the hint at a point 3 pixels inside the cell's top left corner.
  const TPixelRect amount = grid->CellRectToClient(TRect{2, 1, 2, 1}, 0);
  const std::string hint = grid->HintAt(amount.Left + 3, amount.Top + 3);
  EXPECT_NE(hint.find("\r\nОжидается число"), std::string::npos) << hint;
  // A comma typed is a point; the value reads with its two decimals.
  Type(2, 1, U"5,5");
  EXPECT_EQ(Cell(2, 1).GetText(), "5.50");
  EXPECT_FALSE(Cell(2, 1).IsInvalid());
  // The pattern "\d{10}" must match the whole text, so five digits are marked invalid.
  Type(3, 1, U"12345");
  EXPECT_EQ(Cell(3, 1).GetText(), "12345");
  EXPECT_TRUE(Cell(3, 1).IsInvalid());
  Type(3, 1, U"7707083893");
  EXPECT_FALSE(Cell(3, 1).IsInvalid());
  // Pasted into an editor, text is not filtered: the cell normalises it.
  grid->SetCursorCell(TPoint{1, 1});
  // ShowEditor opens the editor directly. SelectAll makes the paste replace the cell's text
  // instead of inserting into it.
  ASSERT_NE(grid->ShowEditor(1, 1), nullptr);
  viewport.lastControl->SelectAll();
  viewport.lastControl->Clipboard = "(1 234)";
  viewport.lastControl->PressKey('V', ssCtrl);
  viewport.lastControl->PressKey(VK_RETURN, 0);
  EXPECT_EQ(Cell(1, 1).GetText(), "-1234");
  // A date is picked.
  const TPixelRect due = grid->CellRectToClient(TRect{4, 1, 4, 1}, 0);
  // A click 3 pixels inside the right edge of a date cell falls on its button, which opens a date
  // picker as the last control.
  grid->MouseDown(mbLeft, 0, due.Right - 3, due.Top + 3);
  auto* picker = dynamic_cast<TFastDateBuffer*>(viewport.lastControl);
  ASSERT_NE(picker, nullptr);
  // EncodeDate takes year, month and day. The cell reads the date back as day.month.year:
  // "07.03.2025".
  picker->Value = EncodeDate(2025, 3, 7);
  picker->PressKey(VK_RETURN, 0);
  EXPECT_EQ(Cell(4, 1).GetText(), "07.03.2025");
  EXPECT_FALSE(Cell(4, 1).IsInvalid());
}

// ---- Dictionary cells ----------------------------------------------------------------------

TEST_F(CellInputTest, ADictionaryCellStoresTheKeyAndShowsTheRecordsText) {
  // The map "@;*" makes record column 1 the key and column 2 the caption that is stored.
  TXBRLARange& list = Design(1, 1, itList, "dem:Currency");
  list.SetList("CUR");
  list.SetDictMap("@;*");
  Work();
  RegisterDictionary("CUR", std::make_shared<TRecordsDictionary>(
                                std::vector<std::string>{"01=Рубль=RUB", "02=Евро=EUR"}));
  TXBRLRepRange& cell = Cell(1, 1);
  // "02" matches the record "02=Евро=EUR". GetText gives the key and StoredText the caption.
  cell.SetText("02");
  EXPECT_EQ(cell.GetText(), "02");
  EXPECT_EQ(cell.StoredText(), "Евро");
  EXPECT_FALSE(cell.IsInvalid());
  // With no record for "99", the cell stores the text as typed and is marked invalid.
  cell.SetText("99");
  EXPECT_EQ(cell.GetText(), "99");
  EXPECT_EQ(cell.StoredText(), "99");
  EXPECT_TRUE(cell.IsInvalid());
  // The type's own check is not made for a dictionary cell.
  cell.SetText("");
  EXPECT_FALSE(cell.IsInvalid());
}

// Record columns go to the map's fields in order: "B1" is the key, the caption is stored,
// "044525000" goes to dem:Bic, "FIRSTRU" goes to dem:Swift, and "2001-05-17" goes to dem:Opened.
TEST_F(CellInputTest, ARecordsColumnsGoToTheCellsTheMapNames) {
  // Key, text, a concept of the same row, a concept anywhere in the
  // cell's columns ("|"), and a date cell that gets the date as users
  // write it.
  TXBRLARange& list = Design(2, 3, itDictButton);
  list.SetList("BANK");
  list.SetDictMap("@;*;dem:Bic;|dem:Swift;dem:Opened");
  list.SetConcept("dem:Bank");
  Design(3, 3, itText, "dem:Bic");
  Design(2, 7, itText, "dem:Swift");
  // A dem:Swift cell in column 4, outside the list cell's column 2, so the '|' field must leave it
  // untouched.
  Design(4, 7, itText, "dem:Swift");  // in other columns: not the one
  Design(4, 3, itDate, "dem:Opened");
  Work();
  RegisterDictionary("BANK", std::make_shared<TRecordsDictionary>(std::vector<std::string>{
                                 "B1=Первый банк=044525000=FIRSTRU=2001-05-17"}));
  Cell(2, 3).SetText("B1");
  EXPECT_EQ(Cell(2, 3).StoredText(), "Первый банк");
  EXPECT_EQ(Cell(3, 3).GetText(), "044525000");
  EXPECT_EQ(Cell(2, 7).GetText(), "FIRSTRU");
  EXPECT_EQ(Cell(4, 7).GetText(), "");
  // The record's date "2001-05-17" appears in the date cell as "17.05.2001" and is valid.
  EXPECT_EQ(Cell(4, 3).GetText(), "17.05.2001");
  EXPECT_FALSE(Cell(4, 3).IsInvalid());
}

// Under loading, the keyOnly cell's map "@" has no caption to fetch, so no lookup is made and the
// unknown "77" is not marked. The withText cell's map has a caption, so it is looked up.
TEST_F(CellInputTest, LoadingLooksUpOnlyWhenTheRecordGivesMoreThanTheKey) {
  TXBRLARange& keyOnly = Design(1, 1, itList, "dem:A");
  keyOnly.SetList("CUR");
  keyOnly.SetDictMap("@");
  TXBRLARange& withText = Design(2, 1, itList, "dem:B");
  withText.SetList("CUR");
  withText.SetDictMap("@;*;dem:Code");
  Design(3, 1, itText, "dem:Code");
  Work();
  RegisterDictionary("CUR", std::make_shared<TRecordsDictionary>(std::vector<std::string>{"01=Рубль=RUB"}));
  {
    TXBRLRepGrid::TLoadingGuard loading(*grid);
    Cell(1, 1).SetText("77");
    Cell(2, 1).SetText("01");
  }
  EXPECT_FALSE(Cell(1, 1).IsInvalid());
  // The caption is still fetched on load, while dem:Code below stays empty.
  EXPECT_EQ(Cell(2, 1).StoredText(), "Рубль");
  // Value cells named by the map have facts of their own to load.
  EXPECT_EQ(Cell(3, 1).GetText(), "");
  // Typed, the same key is checked.
  Cell(1, 1).SetText("78");
  // Typed, an unknown key in the same cell is marked invalid.
  EXPECT_TRUE(Cell(1, 1).IsInvalid());
}

// If no dictionary is registered under the list's name, the text is stored as typed and is not
// marked.
TEST_F(CellInputTest, AnUnregisteredDictionaryLeavesTheTextUnchecked) {
  TXBRLARange& list = Design(1, 1, itList, "dem:A");
  list.SetList("NOWHERE");
  list.SetDictMap("@;*");
  Work();
  Cell(1, 1).SetText("abc");
  EXPECT_EQ(Cell(1, 1).GetText(), "abc");
  EXPECT_EQ(Cell(1, 1).StoredText(), "abc");
  EXPECT_FALSE(Cell(1, 1).IsInvalid());
}

// The cell's period "@date" resolves against the default period, and the dictionary is asked once,
// with "31.03.2024" as the filter.
TEST_F(CellInputTest, ADictionaryWithAFilterIsAskedForTheCellsPeriod) {
  TXBRLARange& list = Design(1, 1, itDictButton, "dem:A");
  list.SetList("RATES");
  list.SetDictMap("@;*");
  list.SetPeriod("@date");
  grid->SetDefaultPeriod("31.03.2024");
  Work();
  // true makes the dictionary record the filter of each CheckValueEx call.
  auto dict = std::make_shared<TRecordsDictionary>(std::vector<std::string>{"R1=Ставка"}, true);
  RegisterDictionary("RATES", dict);
  Cell(1, 1).SetText("R1");
  ASSERT_EQ(dict->Filters.size(), 1u);
  EXPECT_EQ(dict->Filters[0], "31.03.2024");
  EXPECT_EQ(Cell(1, 1).StoredText(), "Ставка");
}

// ---- Pasting, importing, clearing --------------------------------------------------------

TEST_F(CellInputTest, PastedAndImportedTextsByModeAndCellKind) {
  // The cells used for pasting: a list with captions, a list of keys only, a generated identifier
  // of axis "ax", a taxis list, and an integer.
  TXBRLARange& shown = Design(1, 1, itList, "dem:A");
  shown.SetList("CUR");
  shown.SetDictMap("@;*");
  TXBRLARange& keyOnly = Design(2, 1, itList, "dem:B");
  keyOnly.SetList("CUR");
  keyOnly.SetDictMap("@");
  Design(3, 1, itGeneratedId).AddTaxis("ax");
  Design(4, 1, itTaxisList, "dem:C");
  Design(5, 1, itInteger, "dem:D");
  Work();
  RegisterDictionary("CUR", std::make_shared<TRecordsDictionary>(
                                std::vector<std::string>{"01=Рубль=RUB", "02=Евро=EUR"}));
  // The owner's key event answers only for "EUR", giving "02". For any other value it leaves key
  // as it was.
  grid->onGetDictKey = [](TXBRLRepGrid&, const std::string&, const std::string& value, TPasteMode,
                          std::string& key) {
    if (value == "EUR") key = "02";
  };
  std::string result;
  // A caption pasted as text becomes its key.
  Cell(1, 1).PasteValue("Рубль", pmText, result);
  EXPECT_EQ(result, "01");
  EXPECT_EQ(Cell(1, 1).GetText(), "01");
  EXPECT_EQ(Cell(1, 1).StoredText(), "Рубль");
  // Native pastes carry keys already.
  Cell(1, 1).PasteValue("Евро", pmNative, result);
  EXPECT_EQ(result, "");
  EXPECT_EQ(Cell(1, 1).GetText(), "Евро");
  EXPECT_TRUE(Cell(1, 1).IsInvalid());
  // Imports ask the owner's event first.
  Cell(2, 1).PasteValue("EUR", pmImport, result);
  EXPECT_EQ(result, "02");
  EXPECT_EQ(Cell(2, 1).GetText(), "02");
  // A list without a text column takes a pasted text as the key it is.
  Cell(2, 1).PasteValue("Рубль", pmText, result);
  EXPECT_EQ(Cell(2, 1).GetText(), "Рубль");
  EXPECT_TRUE(Cell(2, 1).IsInvalid());
  // "-" clears any cell; a generated identifier is never pasted over.
  Cell(5, 1).SetText("12");
  // The text "-" leaves the integer cell empty.
  Cell(5, 1).PasteValue("-", pmText, result);
  EXPECT_EQ(Cell(5, 1).GetText(), "");
  Cell(3, 1).SetText("ID7");
  // A paste over the generated identifier leaves "ID7" both in the cell and in result.
  Cell(3, 1).PasteValue("other", pmNative, result);
  EXPECT_EQ(result, "ID7");
  EXPECT_EQ(Cell(3, 1).GetText(), "ID7");
  Cell(4, 1).SetText("shown in print");
  // After a text paste, the taxis-list cell is left empty, not holding "new".
  Cell(4, 1).PasteValue("new", pmText, result);
  EXPECT_EQ(Cell(4, 1).GetText(), "");
}

// ---- Open-axis key cells ---------------------------------------------------------------------

class KeyCellTest : public CellInputTest {
 protected:
  // Row 2 is an item of the open axis "ax" with two key cells and an
  // amount; row 5 an item of "fx", whose value the owner fixes.
  void SetUp() override {
    // An empty "ax" aspect on row 2 makes that row the item. Cells (1,2) and (3,2) are its key
    // cells, and (2,2) holds an amount under "ax=*".
    CellInputTest::SetUp();
    grid->RepRow(2)->Aspects().SetValue("ax", "");
    Design(1, 2, itText).AddTaxis("ax");
    Design(3, 2, itText).AddTaxis("ax");
    Design(2, 2, itDecimal, "dem:Amount").AddScenario("ax=*");
    grid->RepRow(5)->Aspects().SetValue("fx", "");
    Design(1, 5, itText).AddTaxis("fx");
    // FixedTaxisValues takes "name=value" entries, here fixing "fx" to "FIXED".
    grid->FixedTaxisValues.Add("fx=FIXED");
    Work();
  }
};

TEST_F(KeyCellTest, AKeyValueGoesToEveryKeyCellOfItsItem) {
  // Writing one key cell copies the value to the other key cell of the item, but not to the
  // amount.
  Cell(1, 2).SetText("Contractor 1");
  EXPECT_EQ(Cell(3, 2).GetText(), "Contractor 1");
  EXPECT_EQ(Cell(2, 2).GetText(), "");
  Cell(3, 2).SetText("Contractor 2");
  EXPECT_EQ(Cell(1, 2).GetText(), "Contractor 2");
}

TEST_F(KeyCellTest, AnEmptiedKeyCellKeepsTheValueOfItsItem) {
  Cell(1, 2).SetText("Contractor 1");
  // Emptied by typing, the key cell still shows the value its item holds.
  Cell(1, 2).SetText("");
  EXPECT_EQ(Cell(1, 2).GetText(), "Contractor 1");
  // Filled in bulk, empty is empty.
  {
    TXBRLRepGrid::TLoadingGuard loading(*grid);
    Cell(1, 2).SetText("");
  }
  EXPECT_EQ(Cell(1, 2).GetText(), "");
}

TEST_F(KeyCellTest, ClearingGivesAKeyCellItsAxissFixedValue) {
  // Cleared, the key cell of "fx" takes the fixed value "FIXED".
  Cell(1, 5).Clear();
  EXPECT_EQ(Cell(1, 5).GetText(), "FIXED");
  Cell(2, 2).SetText("5");
  Cell(2, 2).Clear();
  EXPECT_EQ(Cell(2, 2).GetText(), "");
  Cell(1, 2).SetText("Contractor 1");
  // ClearData empties the "ax" key, since nothing fixes that axis.
  grid->ClearData();
  EXPECT_EQ(Cell(1, 2).GetText(), "");
}

// Cell (1,3) keys rows 3 and 4. The currency axis has setsUnit, and "dem:Other" has a property
// without it. Only the RUB cells inside the item change unit: (2,3) and (2,4). "pure", an empty
// unit and row 6 stay as they are. That makes three changes: the key cell plus those two units.
TEST_F(CellInputTest, ACurrencyKeyValueGivesTheItemsMonetaryCellsItsUnit) {
  // A row item of two rows keyed by a currency member; a column item keyed
  // by another axis that sets no unit.
  for (int row : {3, 4}) grid->RepRow(row)->Aspects().SetValue("dem:CurrencyAxis", "");
  Design(1, 3, itText).AddTaxis("dem:CurrencyAxis");
  auto money = [&](int col, int row, const char* unit) {
    Design(col, row, itDecimal, "dem:M" + std::to_string(col) + std::to_string(row)).GetRepStyle()->SetUnit(unit);
  };
  money(2, 3, "RUB");
  money(3, 3, "pure");
  money(4, 3, "");
  money(2, 4, "RUB");
  money(2, 6, "RUB");  // outside the item
  grid->RepCol(5)->Aspects().SetValue("dem:Other", "");
  Design(5, 1, itText).AddTaxis("dem:Other");
  money(5, 2, "RUB");
  // Add returns the new property by reference, so it is filled in place.
  TTaxisProp& currency = grid->taxisProps.Add();
  currency.Taxis = "dem:CurrencyAxis";
  currency.setsUnit = true;
  grid->taxisProps.Add().Taxis = "dem:Other";
  Work();
  int changes = 0;
  grid->OnDataChange = [&](TXBRLRepGrid&, TXBRLRepRange*) { ++changes; };
  // The test expects this currency member to turn the item's RUB cells into USD.
  Cell(1, 3).SetText("mem-int:Valyuta_840UsdDollarSshaMember");
  EXPECT_EQ(Cell(2, 3).CellUnit(), "USD");
  EXPECT_EQ(Cell(2, 4).CellUnit(), "USD");
  EXPECT_EQ(Cell(3, 3).CellUnit(), "pure");
  EXPECT_EQ(Cell(4, 3).CellUnit(), "");
  EXPECT_EQ(Cell(2, 6).CellUnit(), "RUB");
  // The key cell's change and one for each unit that changed.
  EXPECT_EQ(changes, 3);
  // A text that names no currency leaves the units as they are.
  Cell(1, 3).SetText("Доллар");
  EXPECT_EQ(Cell(2, 3).CellUnit(), "USD");
  // A second member turns the same cells into EUR.
  Cell(1, 3).SetText("mem-int:Valyuta_978EurEvroMember");
  EXPECT_EQ(Cell(2, 4).CellUnit(), "EUR");
  // An axis without the property sets no unit.
  Cell(5, 1).SetText("mem-int:Valyuta_840UsdDollarSshaMember");
  EXPECT_EQ(Cell(5, 2).CellUnit(), "RUB");
}

// With two entries for "ax", Find returns the later one. The lookup is case-sensitive, so "Ax"
// finds nothing even though "AX" exists.
TEST_F(KeyCellTest, TheOpenAxisPropertyOfAnAxisIsFoundByItsExactName) {
  TTaxisProp& first = grid->taxisProps.Add();
  first.Taxis = "ax";
  TTaxisProp& second = grid->taxisProps.Add();
  second.Taxis = "ax";
  second.setsUnit = true;
  grid->taxisProps.Add().Taxis = "AX";
  EXPECT_EQ(grid->taxisProps.Find("ax"), &second);
  EXPECT_EQ(grid->taxisProps.Find("Ax"), nullptr);
  TTaxisProps copy;
  // Assign copies all three entries, duplicates included, with their setsUnit flags.
  copy.Assign(grid->taxisProps);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_TRUE(copy.Find("ax")->setsUnit);
  // Clearing the grid also empties its axis properties.
  grid->Clear();
  EXPECT_EQ(grid->taxisProps.Count(), 0);
}

// ---- Editors ---------------------------------------------------------------------------------

TEST_F(CellInputTest, EachKindOfCellHasItsEditor) {
  // A case gives the item type, the style's decimals, an optional concept decimals override and
  // the editor type expected.
  struct Case {
    int itemType;
    int decimals;
    const char* conceptDecimals;
    const std::type_info* editor;  // nullptr: none
  };
  // Decimals 7 get no editor, and 10 gets the twenty-decimal editor. In the three rows with an
  // override, the editor matches the larger number: 0 and "4" give four decimals, 2 and "20" give
  // twenty, 5 and "1" give five.
  const Case cases[] = {
      {itText, 0, "", &typeid(TFastInplaceEditor)},
      {itInteger, 0, "", &typeid(TFastIntEditor)},
      {itDecimal, 0, "", &typeid(TFastFloatUnlimEditor)},
      {itDecimal, 1, "", &typeid(TFastFloat1Editor)},
      {itDecimal, 3, "", &typeid(TFastFloat3Editor)},
      {itDecimal, 6, "", &typeid(TFastFloat6Editor)},
      {itDecimal, 10, "", &typeid(TFastFloat20Editor)},
      {itDecimal, 7, "", nullptr},
      {itDecimal, 0, "4", &typeid(TFastFloat4Editor)},
      {itDecimal, 2, "20", &typeid(TFastFloat20Editor)},
      {itDecimal, 5, "1", &typeid(TFastFloat5Editor)},
      {itDate, 0, "", &typeid(TFastDateEditor)},
      {itList, 0, "", &typeid(TFastListEditor)},
      {itDictButton, 0, "", &typeid(TFastBtnEditor)},
      {itTaxisList, 0, "", &typeid(TFastTextEditor)},
      {itPeriod, 0, "", &typeid(TFastIntervalEditor)},
  };
  // Cell n goes to column 1+n%6 and row 1+n/6, so n=1 goes to (2,1), n=6 to (1,2) and n=16 to
  // (5,3). The second loop uses the same formula to find each cell again.
  int n = 0;
  for (const Case& c : cases) {
    const std::string conceptName = "dem:C" + std::to_string(++n);
    TXBRLARange& cell = Design(1 + n % 6, 1 + n / 6, c.itemType, conceptName);
    cell.GetRepStyle()->SetDecimals(c.decimals);
    if (*c.conceptDecimals) grid->ConceptDecimals.SetValue(conceptName, c.conceptDecimals);
  }
  Work();
  n = 0;
  for (const Case& c : cases) {
    ++n;
    std::unique_ptr<IFastInplaceEditor> editor = Cell(1 + n % 6, 1 + n / 6).CreateEditor();
    if (!c.editor) {
      EXPECT_EQ(editor, nullptr) << n;
      continue;
    }
    ASSERT_NE(editor, nullptr) << n;
    // typeid of the dereferenced editor compares its dynamic type, not IFastInplaceEditor.
    EXPECT_EQ(typeid(*editor), *c.editor) << n;
  }
}

TEST_F(CellInputTest, TextsThatWrapGetSeveralLinesAndTimesATimePicker) {
  TXBRLARange& memo = Design(1, 1, itText, "dem:Memo");
  Design(2, 1, itTime, "dem:At");
  Work();
  // Text styles are read with word wrap on; one set off edits a line.
  memo.GetRepStyle()->SetWordWrap(false);
  // Without word wrap, a text cell gets the one-line editor. With it, it gets the several-line
  // text editor.
  auto line = Cell(1, 1).CreateEditor();
  EXPECT_EQ(typeid(*line), typeid(TFastInplaceEditor));
  memo.GetRepStyle()->SetWordWrap(true);
  auto lines = Cell(1, 1).CreateEditor();
  EXPECT_EQ(typeid(*lines), typeid(TFastTextEditor));
  auto time = Cell(2, 1).CreateEditor();
  // A time cell gets a date editor in its time kind.
  auto* picker = dynamic_cast<TFastDateEditor*>(time.get());
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picker->IsTimeKind());
}

// Asked for an editor, a generated identifier returns none and shows exactly one information box.
TEST_F(CellInputTest, AGeneratedIdentifierSaysItCannotBeEdited) {
  Design(1, 1, itGeneratedId).AddTaxis("ax");
  Work();
  std::vector<std::string> shown;
  // Swaps in a platform box that records caption, text and flags and answers kIdOk. The old box is
  // kept for restoring.
  TMessageHook old = SetPlatformMessageBox([&](void*, const std::string& text, const std::string& caption,
                                               unsigned flags) {
    shown.push_back(caption + "|" + text + "|" + std::to_string(flags));
    return kIdOk;
  });
  // Through the platform box itself, whatever hook is in place.
  TMessageHook oldHook = SetMessageHook({});
  EXPECT_EQ(Cell(1, 1).CreateEditor(), nullptr);
  // Restores the hook and then the box, in the reverse order of setting them, so later tests see
  // the platform as before.
  SetMessageHook(oldHook);
  SetPlatformMessageBox(old);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            "Информация|Нельзя редактировать автоматически-формируемое значение идентификатора открытой оси.|16");
}

// Key cell (1,1) governs the instants of rows 2 and 3 and gets a date editor. Key cell (4,6)
// governs column 3's duration and gets an interval editor. Key cell (5,5) sits where neither row 5
// nor column 5 has a period aspect, so it gets no editor.
TEST_F(CellInputTest, ThePeriodKeyCellEditsDatesOrIntervalsByTheCellsItGoverns) {
  // Column 1 carries the period of rows 2 and 3; row 6 carries the period
  // of columns 2 and 3.
  grid->RepCol(1)->Aspects().SetValue("#period", "");
  Design(1, 1, itPeriod).AddTaxis("#period");
  Design(1, 2, itDecimal, "dem:A").SetDuration(false);
  Design(1, 3, itDecimal, "dem:B").SetDuration(false);
  grid->RepRow(6)->Aspects().SetValue("#period", "");
  Design(4, 6, itPeriod).AddTaxis("#period");
  Design(2, 6, itDecimal, "dem:C").SetDuration(false);
  TXBRLARange& flow = Design(3, 6, itDecimal, "dem:D");
  flow.SetDuration(true);
  Design(5, 5, itPeriod).AddTaxis("#period");  // neither carries periods
  Work();
  auto instants = Cell(1, 1).CreateEditor();
  EXPECT_EQ(typeid(*instants), typeid(TFastDateEditor));
  auto durations = Cell(4, 6).CreateEditor();
  EXPECT_EQ(typeid(*durations), typeid(TFastIntervalEditor));
  EXPECT_EQ(Cell(5, 5).CreateEditor(), nullptr);
  // A duration with a period of its own does not take the key's.
  flow.SetPeriod("@pye");
  auto now = Cell(4, 6).CreateEditor();
  EXPECT_EQ(typeid(*now), typeid(TFastDateEditor));
}

// Column width 120 and row height 24 fix the cell's pixels. A click 5 pixels inside the right edge
// falls in the button square.
TEST_F(CellInputTest, AClickInTheRightSquareOfADateCellOpensItsEditor) {
  grid->SetColWidth(2, 120);
  grid->SetRowHeight(3, 24);
  Design(2, 3, itDate, "dem:Due");
  Design(2, 4, itText, "dem:Name");
  Work();
  const TPixelRect date = grid->CellRectToClient(TRect{2, 3, 2, 3}, 0);
  grid->MouseDown(mbLeft, 0, date.Right - 5, date.Top + 5);
  EXPECT_EQ(grid->GetCursorCell(), (TPoint{2, 3}));
  EXPECT_NE(dynamic_cast<TFastDateEditor*>(grid->GetEditor()), nullptr);
  grid->HideEditor();
  // Left of the square the click only moves the cursor.
  grid->MouseDown(mbLeft, 0, date.Left + 5, date.Top + 5);
  // MouseUp completes the click, so the test checks that no editor opens on release either.
  grid->MouseUp(mbLeft, 0, date.Left + 5, date.Top + 5);
  EXPECT_EQ(grid->GetEditor(), nullptr);
  // A text cell has no button.
  const TPixelRect text = grid->CellRectToClient(TRect{2, 4, 2, 4}, 0);
  grid->MouseDown(mbLeft, 0, text.Right - 5, text.Top + 5);
  grid->MouseUp(mbLeft, 0, text.Right - 5, text.Top + 5);
  EXPECT_EQ(grid->GetEditor(), nullptr);
}

// ---- Input patterns from form files ------------------------------------------------------------

TEST_F(CellInputTest, ABadPatternIsRefusedWithItsReasonAndTheCellKeepsItsOwn) {
  // The failed assignment throws an Exception that names both the pattern and the reason, and the
  // pattern assigned before it stays in place.
  TXBRLARange& cell = Design(1, 1, itText, "dem:A");
  cell.AssignPattern("\\d+");
  try {
    cell.AssignPattern("(\\d+");
    FAIL() << "compiled";
  } catch (const Exception& error) {
    EXPECT_NE(std::string(error.what()).find("(\\d+"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("missing closing parenthesis"), std::string::npos) << error.what();
  }
  EXPECT_EQ(cell.GetPattern(), "\\d+");
}

TEST_F(CellInputTest, AFormWithABadPatternDoesNotLoad) {
  // A one-cell form whose pattern "[z-a]" has a range with its ends reversed, so loading must
  // throw.
  const std::string form =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
      "<fastgrid from_col=\"1\" to_col=\"1\" from_row=\"1\" to_row=\"1\" version=\"1\">"
      "<styles><style id=\"1\" itype=\"1\"/></styles><cols><col id=\"1\"/></cols><rows><row id=\"1\"/></rows>"
      "<cells><cell row=\"1\" col=\"1\" style=\"1\" concept=\"dem:A\" pattern=\"[z-a]\"/></cells></fastgrid>";
  EXPECT_THROW(grid->LoadFromXMLString(form), Exception);
}

TEST_F(CellInputTest, APatternThatBacktracksWithoutEndMarksTheTextInsteadOfHanging) {
  // A nested repetition that, on 40 letters followed by '!', keeps trying splits before failing.
  // MatchPattern throws instead of running on.
  const std::string pattern = "(\\w+\\s?)+";
  Design(1, 1, itText, "dem:A").AssignPattern(pattern);
  Work();
  const std::string text = std::string(40, 'a') + "!";
  EXPECT_THROW(MatchPattern(pattern, text), Exception);
  // When the check throws, the cell keeps the text and marks it invalid. A text the pattern
  // matches is valid.
  Cell(1, 1).SetText(text);
  EXPECT_EQ(Cell(1, 1).GetText(), text);
  EXPECT_TRUE(Cell(1, 1).IsInvalid());
  Cell(1, 1).SetText("aaa bbb");
  EXPECT_FALSE(Cell(1, 1).IsInvalid());
}

TEST_F(CellInputTest, PatternsMatchWholeTextsInCharactersAndAreCompiledOncePerProcess) {
  // A match must cover the whole text and counts characters, not bytes. "Ёлк" is three letters in
  // six UTF-8 bytes and fits {3}, while "Ёлки", "123" and "x12" fail.
  EXPECT_TRUE(MatchPattern("[А-Яа-яЁё]{3}", "Ёлк"));
  EXPECT_FALSE(MatchPattern("[А-Яа-яЁё]{3}", "Ёлки"));
  EXPECT_FALSE(MatchPattern("\\d{2}", "123"));
  EXPECT_FALSE(MatchPattern("\\d{2}", "x12"));
  // Text that is no UTF-8 cannot be checked.
  EXPECT_THROW(MatchPattern(".*", "\xC0\x80"), Exception);
  // Two cells with one pattern add a single cache entry, and checking texts against it adds none.
  const int before = CachedPatternCount();
  TXBRLARange& a = Design(1, 1, itText, "dem:A");
  TXBRLARange& b = Design(2, 1, itText, "dem:B");
  a.AssignPattern("[0-9]{4}-once");
  b.AssignPattern("[0-9]{4}-once");
  EXPECT_EQ(CachedPatternCount(), before + 1);
  Work();
  Cell(1, 1).SetText("1234-once");
  Cell(2, 1).SetText("12-once");
  EXPECT_FALSE(Cell(1, 1).IsInvalid());
  EXPECT_TRUE(Cell(2, 1).IsInvalid());
  EXPECT_EQ(CachedPatternCount(), before + 1);
}

TEST_F(CellInputTest, TheDemoFormsPatternChecksTaxIds) {
  Load("rcv.xmlm");
  grid->SetWorkMode(wmWork);
  // In the demo form, the tax id cell (2,5) accepts ten digits and marks nine as invalid.
  TXBRLRepRange& inn = Cell(2, 5);
  inn.SetText("7707083893");
  EXPECT_FALSE(inn.IsInvalid());
  inn.SetText("770708389");
  EXPECT_TRUE(inn.IsInvalid());
}

}  // namespace
}  // namespace tarq
