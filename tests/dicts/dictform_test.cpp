// The pick list's model: tabs, rows, sorting, find, loading lines from a
// file, and SelectFromList with a stand-in window.
#include "dicts/dictform.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "tests/dicts/stringlines.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

using test::Lines;
using test::Strings;

// Lines without '=' head tabs, and the lines before the first header belong to no tab.
const TStringList kGroups = Lines({"до групп=не показана", "Первая", "1=один", "2=два", "Вторая",
                                   "3=три", "Третья", "4=четыре", "5=пять"});

// With no header line the tabs are hidden and every line is a row. Selected is the 0-based row
// whose key equals the value, and ResultKey is that key.
TEST(DictForm, AListWithoutHeadersShowsNoTabsAndEveryLine) {
  TDictForm form;
  form.Fill(Lines({"1=один", "2=два", "3=три"}), "2");
  EXPECT_FALSE(form.TabsVisible());
  EXPECT_EQ(form.Rows(), (std::vector<std::string>{"1=один", "2=два", "3=три"}));
  EXPECT_EQ(form.Selected(), 1);
  EXPECT_EQ(form.ResultKey(), "2");
}

TEST(DictForm, OpensOnTheTabOfTheValueAndHidesLinesBeforeTheFirstHeader) {
  TDictForm form;
  form.Fill(kGroups, "5");
  EXPECT_EQ(form.Tabs(), (std::vector<std::string>{"Первая", "Вторая", "Третья"}));
  EXPECT_TRUE(form.TabsVisible());
  // Value "5" is on the third header's tab, so the form opens on tab index 2 with row 1 selected.
  EXPECT_EQ(form.TabIndex(), 2);
  EXPECT_EQ(form.Rows(), (std::vector<std::string>{"4=четыре", "5=пять"}));
  EXPECT_EQ(form.Selected(), 1);

  // A value on no tab opens the first tab with nothing selected; the lines
  // before the first header are on none.
  form.Fill(kGroups, "до групп");
  EXPECT_EQ(form.TabIndex(), 0);
  EXPECT_EQ(form.Rows(), (std::vector<std::string>{"1=один", "2=два"}));
  EXPECT_EQ(form.Selected(), -1);
  form.SetTabIndex(1);
  EXPECT_EQ(form.Rows(), (std::vector<std::string>{"3=три"}));

  // Click takes a 0-based row of the tab shown, here the first row of the second tab.
  form.Click(0);
  EXPECT_EQ(form.ResultKey(), "3");

  // A blank line heads no tab of its own.
  TDictForm blank;
  blank.Fill(Lines({"", "Первая", "1=один"}), "");
  EXPECT_EQ(blank.Tabs(), (std::vector<std::string>{"Первая"}));
  EXPECT_EQ(blank.Rows(), (std::vector<std::string>{"1=один"}));
  // Lines() still gives every line in its first order, including those before the first header.
  EXPECT_EQ(Strings(form.Lines()), Strings(kGroups));
}

// Sorting compares the Windows-1251 form of each row. The selection follows its row rather than
// its index, so "ёж" moves from row 1 to 2 and back when sorting is turned off.
TEST(DictForm, SortsOnTheWindows1251FormAndKeepsTheSelectedRow) {
  TDictForm form;
  // Windows-1251 puts Ё, ё and № before А; code point order would not.
  form.Fill(Lines({"Ампер=a", "ёж=b", "№=c", "Ёлка=d", "b=e"}), "ёж");
  ASSERT_EQ(form.Selected(), 1);
  form.SetSorted(true);
  EXPECT_EQ(form.Rows(), (std::vector<std::string>{"b=e", "Ёлка=d", "ёж=b", "№=c", "Ампер=a"}));
  EXPECT_EQ(form.Selected(), 2);
  form.SetSorted(false);
  EXPECT_EQ(form.Rows()[0], "Ампер=a");
  EXPECT_EQ(form.Selected(), 1);

  // Lines with ":" sort by their value alone.
  form.Fill(Lines({"a:1=Яблоко", "b:2=Арбуз", "c:3=Вишня"}), "");
  form.SetSorted(true);
  // Rows are compared on their value alone: Арбуз, Вишня, Яблоко.
  EXPECT_EQ(form.Rows(), (std::vector<std::string>{"b:2=Арбуз", "c:3=Вишня", "a:1=Яблоко"}));
  EXPECT_EQ(form.Selected(), -1);
}

// A row splits at the first '=', and any text after a tab in the value is hidden. For a key
// holding ':' and a value holding a tab, the text before the tab becomes the shown key and the
// text after the next '=' the shown value. ValueOnly is set when the key equals the value, or when
// a ':' key has no tab in its value.
TEST(DictForm, ShowsKeysAndValuesOfEachLineForm) {
  struct Case {
    const char* line;
    const char* key;
    const char* value;
    bool valueOnly;
  } cases[] = {
      {"01=ООО", "01", "ООО", false},
      {"ООО=ООО", "ООО", "ООО", true},
      {"01=ООО\tскрытое", "01", "ООО", false},
      {"01=a=b", "01", "a=b", false},
      {"okopf:12=12300\tx=Общество", "12300", "Общество", false},
      {"okopf:12=Общество", "okopf:12", "Общество", true},
  };
  for (const Case& c : cases) {
    const TDictRow row = TDictForm::ShownRow(c.line);
    EXPECT_EQ(row.Key, c.key) << c.line;
    EXPECT_EQ(row.Value, c.value) << c.line;
    EXPECT_EQ(row.ValueOnly, c.valueOnly) << c.line;
  }
  TDictForm form;
  form.Fill(Lines({"Ёжик=4 буквы", "abcde=5 букв", "g:1=ab\tcdefghij=the shown key is cut at the tab"}), "");
  // Keys are compared by character count, not bytes: "Ёжик" has 4 characters against the 5 of
  // "abcde", and the third shown key is only "ab".
  EXPECT_EQ(form.WidestKey(), "abcde");
  EXPECT_EQ(TDictForm::ValueWidth(600, 100), 490);
  EXPECT_EQ(TDictForm::ValueWidth(300, 100), 150);
}

// Find matches substrings without regard to case, Cyrillic included. SetFindText selects the first
// match. FindNext and FindPrev return false at either end without moving, and the Enabled flags
// tell whether a further match lies that way.
TEST(DictForm, FindsRowsWithoutRegardToCase) {
  TDictForm form;
  form.Fill(Lines({"1=Сталь", "2=Медь", "3=нержавеющая СТАЛЬ", "4=Чугун"}), "4");
  form.SetFindText("сталь");
  EXPECT_EQ(form.Selected(), 0);
  EXPECT_EQ(form.ResultKey(), "1");
  EXPECT_TRUE(form.FindNextEnabled());
  EXPECT_FALSE(form.FindPrevEnabled());
  EXPECT_TRUE(form.FindNext());
  EXPECT_EQ(form.ResultKey(), "3");
  EXPECT_TRUE(form.FindPrevEnabled());
  EXPECT_FALSE(form.FindNext());
  EXPECT_FALSE(form.FindNextEnabled());
  EXPECT_EQ(form.Selected(), 2);
  EXPECT_TRUE(form.FindPrev());
  EXPECT_EQ(form.Selected(), 0);
  EXPECT_TRUE(form.FindNextEnabled());
  EXPECT_FALSE(form.FindPrev());
  EXPECT_FALSE(form.FindPrevEnabled());

  form.SetFindText("олово");
  EXPECT_EQ(form.Selected(), -1);
  EXPECT_FALSE(form.FindNextEnabled());
  // Clearing the find text drops the selection, but ResultKey still gives the last key chosen.
  form.SetFindText("");
  EXPECT_EQ(form.Selected(), -1);
  EXPECT_EQ(form.ResultKey(), "1");
}

// LoadFile reads tab-separated key and value lines in Windows-1251. A line without a tab becomes
// its own key and value. Loaded lines go first, an old line with a loaded key is dropped, and the
// selection follows the value "3" to row 4.
TEST(DictForm, LoadedLinesComeFirstAndKeepTheLinesWithOtherKeys) {
  test::TempDir dir;
  const std::string cp1251 = dir.File("list.txt");
  std::ofstream(cp1251, std::ios::binary) << Utf8ToCp1251("10\tДесять\r\nслово\r\n2\tновое два\r\n");
  TDictForm form;
  form.Fill(Lines({"1=один", "2=два", "3=три"}), "3");
  form.LoadFile(cp1251);
  EXPECT_EQ(Strings(form.Lines()),
            (std::vector<std::string>{"10=Десять", "слово=слово", "2=новое два", "1=один", "3=три"}));
  EXPECT_EQ(form.ResultKey(), "3");
  EXPECT_EQ(form.Selected(), 4);

  const std::string utf8 = dir.File("utf8.txt");
  std::ofstream(utf8, std::ios::binary) << "\xEF\xBB\xBF" "1\tпервый\n";
  // A UTF-8 byte-order mark switches the reading to UTF-8. Key 1 replaces "1=один" at the front,
  // so the count stays at 5.
  form.LoadFile(utf8);
  EXPECT_EQ(Strings(form.Lines())[0], "1=первый");
  EXPECT_EQ(form.Lines().Count(), 5);

  // A missing file throws and leaves the lines as they were.
  EXPECT_THROW(form.LoadFile(dir.File("missing.txt")), Exception);
  EXPECT_EQ(form.Lines().Count(), 5);
}

class SelectFromListTest : public ::testing::Test {
 protected:
  // Clearing the runner after each test keeps a lambda holding this test's locals from reaching
  // later tests.
  void TearDown() override { SetDictFormRunner(nullptr); }
};

TEST_F(SelectFromListTest, OkGivesTheChosenKeyAndTheDialogsLinesCancelChangesNothing) {
  TDictForm* shown = nullptr;
  bool ok = true;
  // The runner receives the form SelectFromList built, and its return value is the dialog's
  // result.
  SetDictFormRunner([&](TDictForm& form) {
    shown = &form;
    EXPECT_EQ(form.Caption, "Единицы");
    EXPECT_TRUE(form.AllowAdd);
    EXPECT_EQ(form.Info, "Выберите единицу");
    form.MergeLines(Lines({"кг\tкилограмм"}));
    form.Click(0);
    return ok;
  });
  TStringList list = Lines({"шт=штука", "л=литр"});
  std::string result;
  EXPECT_TRUE(SelectFromList(list, "л", true, result, "Выберите единицу", "Единицы"));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(result, "кг");
  // On true the result is the form's ResultKey, and the form's lines, merged line included, are
  // written back into the list.
  EXPECT_EQ(Strings(list), (std::vector<std::string>{"кг=килограмм", "шт=штука", "л=литр"}));

  ok = false;
  TStringList kept = Lines({"шт=штука", "л=литр"});
  EXPECT_FALSE(SelectFromList(kept, "л", true, result, "Выберите единицу", "Единицы"));
  // On false the result comes back as the value passed in, and the list keeps its two lines.
  EXPECT_EQ(result, "л");
  EXPECT_EQ(kept.Count(), 2);

  // A blank information text is none; no caption keeps the dialog's own.
  SetDictFormRunner([&](TDictForm& form) {
    EXPECT_EQ(form.Caption, kDictFormCaption);
    EXPECT_EQ(form.Info, "");
    EXPECT_FALSE(form.AllowAdd);
    // AddValue's return is the dialog's result, and the added text becomes the result.
    return form.AddValue("своё");
  });
  EXPECT_TRUE(SelectFromList(kept, "л", false, result, "   "));
  EXPECT_EQ(result, "своё");

  // Without a window nothing can be chosen.
  SetDictFormRunner(nullptr);
  // With no runner SelectFromList returns false and leaves the result as the value passed in.
  EXPECT_FALSE(SelectFromList(kept, "шт", false, result));
  EXPECT_EQ(result, "шт");
}

}  // namespace
}  // namespace tarq
