/*
 * Tests the string list: indexed editing with bounds checks, name=value lookups that ignore case
 * for Cyrillic as well as Latin letters, a sorted mode with rules for duplicates, the
 * comma-separated and line-break text formats in both directions, optional ownership of attached
 * objects, and UTF-8 loading from files and streams. Lines copies a list into a vector so each
 * check compares the whole contents at once, and Counted's destructor bumps a shared counter so
 * the tests can see exactly when an owned object is destroyed.
 */
#include "platform/stringlist.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

std::vector<std::string> Lines(const TStringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

using V = std::vector<std::string>;

TEST(StringListTest, AddInsertDeleteAndBounds) {
  TStringList list;
  // Add returns the index of the new line, and Insert at Count (here 4) appends.
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.Add("d"), 1);
  list.Insert(0, "a");
  list.Insert(2, "c");
  list.Insert(4, "e");
  EXPECT_EQ(Lines(list), (V{"a", "b", "c", "d", "e"}));
  list.Delete(1);
  list.Put(0, "A");
  EXPECT_EQ(Lines(list), (V{"A", "c", "d", "e"}));
  EXPECT_EQ(list.IndexOf("d"), 2);
  // IndexOf compares exactly, case included.
  EXPECT_EQ(list.IndexOf("D"), -1);
  // With 4 lines, index 4 is out of range for Delete, −1 for Strings, and 6 for Insert (which
  // accepts at most Count).
  EXPECT_THROW(list.Delete(4), Exception);
  EXPECT_THROW(list.Strings(-1), Exception);
  EXPECT_THROW(list.Insert(6, "x"), Exception);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringListTest, NamesAndValuesIgnoreCyrillicCase) {
  TStringList list;
  list.Add("Отчёт=форма 1");
  list.Add("без знака равенства");
  list.Add("ЁМКОСТЬ=10=литров");
  list.Add("Key=");

  EXPECT_EQ(list.Names(0), "Отчёт");
  // A line without '=' has an empty name and an empty value; the value starts after the first '=',
  // so later equals signs stay in it.
  EXPECT_EQ(list.Names(1), "");
  EXPECT_EQ(list.ValueFromIndex(1), "");
  EXPECT_EQ(list.ValueFromIndex(2), "10=литров");
  EXPECT_EQ(list.IndexOfName("оТЧЁТ"), 0);
  EXPECT_EQ(list.IndexOfName("ОТЧЕТ"), -1) << "Е and Ё are different letters";
  EXPECT_EQ(list.Values("ёмкость"), "10=литров");
  EXPECT_EQ(list.IndexOfName("KEY"), 3);
  // "Key=" is found by name, and its value is empty.
  EXPECT_EQ(list.Values("key"), "");
  EXPECT_EQ(list.IndexOfName("без знака равенства"), -1);

  // SetValues rewrites the whole line using the name as passed, appends an unknown name at the
  // end, and removes the line when the value is empty; an empty value for an unknown name does
  // nothing, so 5 − 1 = 4 lines remain.
  list.SetValues("отчёт", "форма 2");
  EXPECT_EQ(list[0], "отчёт=форма 2");
  list.SetValues("Новое", "да");
  EXPECT_EQ(list[4], "Новое=да");
  list.SetValues("ёмкость", "");
  EXPECT_EQ(list.IndexOfName("ЁМКОСТЬ"), -1);
  list.SetValues("нет такого", "");
  EXPECT_EQ(list.Count(), 4);
}

TEST(StringListTest, SortedOrderFollowsTheAlphabetWithoutCase) {
  TStringList list;
  for (const char* s : {"яблоко", "Ёлка", "ель", "Жук", "apple", "Banana", "ёж", "Есть", "_x", "1"})
    list.Add(s);
  // Sorting puts digits and '_' first, then Latin letters without regard to case, then Cyrillic
  // with Е before Ё before Ж.
  list.SetSorted(true);
  EXPECT_EQ(Lines(list), (V{"1", "_x", "apple", "Banana", "ель", "Есть", "ёж", "Ёлка", "Жук", "яблоко"}));
  // New lines go to their place and Add says where.
  EXPECT_EQ(list.Add("ЕЛЬНИК"), 5);
  EXPECT_EQ(list.Add("Яма"), 11);
  EXPECT_EQ(list.Add("Ґанок"), 4) << "Ґ sorts after Latin and before Е";
  // A sorted list refuses Insert and Put, because either could break the order.
  EXPECT_THROW(list.Insert(0, "x"), Exception);
  EXPECT_THROW(list.Put(0, "x"), Exception);

  int index;
  EXPECT_TRUE(list.Find("ЁЖ", index));
  EXPECT_EQ(list[index], "ёж");
  // When Find fails, it still sets index to where the string would go, here the line "Жук".
  EXPECT_FALSE(list.Find("ж", index));
  EXPECT_EQ(list[index], "Жук");
}

TEST(StringListTest, DuplicatesInASortedList) {
  TStringList list;
  list.SetSorted(true);
  list.Add("Б");
  list.Add("а");
  // By default (dupIgnore) a case-insensitive duplicate is not added, and Add returns the index of
  // the existing line.
  EXPECT_EQ(list.Add("А"), 0) << "dupIgnore answers with the existing line";
  EXPECT_EQ(Lines(list), (V{"а", "Б"}));

  list.SetDuplicates(dupError);
  try {
    list.Add("б");
    FAIL() << "duplicate accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "String list does not allow duplicates");
  }

  list.SetDuplicates(dupAccept);
  list.Add("б");
  list.Add("Б");
  EXPECT_EQ(list.Count(), 4);
  // IndexOf is exact even where the order ignores case.
  EXPECT_EQ(list[list.IndexOf("б")], "б");
  EXPECT_EQ(list[list.IndexOf("Б")], "Б");
  EXPECT_EQ(list.IndexOf("A"), -1);
  EXPECT_EQ(list.IndexOf("а"), 0);
}

TEST(StringListTest, CommaTextQuotesWhatItMustAndReadsItBack) {
  struct Case {
    V lines;
    std::string text;
  };
  // Items holding a space, comma, quote or tab are quoted, with inner quotes doubled. A list of
  // one empty line becomes "" so it differs from an empty list, while empty items among others
  // stay bare.
  const Case cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "b"}, "a,b"},
      {{"a b", "c"}, "\"a b\",c"},
      {{"say \"hi\"", "x,y"}, "\"say \"\"hi\"\"\",\"x,y\""},
      {{"a", "", "b", ""}, "a,,b,"},
      {{"Привет", "мир вокруг"}, "Привет,\"мир вокруг\""},
      {{"tab\there"}, "\"tab\there\""},
  };
  for (const Case& c : cases) {
    TStringList list;
    for (const auto& s : c.lines) list.Add(s);
    EXPECT_EQ(list.CommaText(), c.text);
    TStringList back;
    back.SetCommaText(c.text);
    EXPECT_EQ(Lines(back), c.lines) << c.text;
  }
}

TEST(StringListTest, CommaTextParsing) {
  struct Case {
    std::string text;
    V lines;
  };
  // Spaces around items are dropped, and an unquoted space splits items. An unterminated quote
  // runs to the end, text after a closing quote starts a new item, a leading comma gives an empty
  // first item, and blanks alone give no items.
  const Case cases[] = {
      {"  a , b ,  \"c d\"  ", {"a", "b", "c d"}},
      {"a b", {"a", "b"}},
      {"\"unterminated, still", {"unterminated, still"}},
      {"\"x\"y", {"x", "y"}},
      {",a", {"", "a"}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    TStringList list;
    list.SetCommaText(c.text);
    EXPECT_EQ(Lines(list), c.lines) << c.text;
  }
}

TEST(StringListTest, TextEndsEveryLineWithCrLfAndSplitsAnyBreak) {
  TStringList list;
  list.Add("один");
  list.Add("");
  list.Add("three");
  EXPECT_EQ(list.Text(), "один\r\n\r\nthree\r\n");

  struct Case {
    std::string text;
    V lines;
  };
  // SetText splits at CR, LF or CRLF, and a final break does not add an empty line; "\n\r" is two
  // separate breaks and so two empty lines.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"\n\r", {"", ""}},
      {"x\n\ny", {"x", "", "y"}},
  };
  for (const Case& c : cases) {
    TStringList back;
    back.SetText(c.text);
    EXPECT_EQ(Lines(back), c.lines);
  }
  TStringList again;
  again.SetText(list.Text());
  EXPECT_EQ(Lines(again), Lines(list));
}

struct Counted : TObject {
  explicit Counted(int* deaths) : deaths_(deaths) {}
  ~Counted() override { ++*deaths_; }
  int* deaths_;
};

TEST(StringListTest, ObjectsAreOwnedOnlyWhenAsked) {
  int deaths = 0;
  Counted a(&deaths), b(&deaths);
  {
    TStringList list;
    list.AddObject("a", &a);
    list.AddObject("b", &b);
    // Sorting carries each object along with its string. Deleting "a" does not destroy it, since
    // this list does not own its objects.
    list.SetSorted(true);
    EXPECT_EQ(list.Objects(list.IndexOf("b")), &b);
    EXPECT_EQ(list.IndexOfObject(&a), 0);
    list.Delete(0);
  }
  EXPECT_EQ(deaths, 0);

  {
    TStringList owner;
    owner.SetOwnsObjects(true);
    owner.AddObject("x", new Counted(&deaths));
    owner.AddObject("y", new Counted(&deaths));
    owner.AddObject("z", new Counted(&deaths));
    // Deleting a line destroys its owned object, and putting nullptr over an object destroys the
    // old one. The move hands ownership to the new list without destroying anything, and the new
    // list destroys the last object, "z", when it goes out of scope.
    owner.Delete(1);
    EXPECT_EQ(deaths, 1);
    owner.PutObject(0, nullptr);
    EXPECT_EQ(deaths, 2);
    TStringList moved(std::move(owner));
    EXPECT_EQ(deaths, 2);
  }
  EXPECT_EQ(deaths, 3);
}

TEST(StringListTest, FilesAndStreamsHoldUtf8Text) {
  test::TempDir dir;
  std::string path = dir.File("list.txt");
  TStringList list;
  list.Add("Имя=Значение");
  list.Add("second line");
  list.SaveToFile(path);

  TStringList back;
  back.LoadFromFile(path);
  EXPECT_EQ(Lines(back), Lines(list));
  EXPECT_EQ(back.Values("имя"), "Значение");

  // A byte-order mark is not part of the first line; loading starts at the
  // stream's position.
  TMemoryStream ms;
  // Four filler bytes, a UTF-8 byte-order mark, then two lines; loading from position 4 skips the
  // filler, and the mark is not kept in the first line.
  std::string bytes = "skip\xEF\xBB\xBF" "first\nsecond";
  ms.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  ms.SetPosition(4);
  back.LoadFromStream(ms);
  EXPECT_EQ(Lines(back), (V{"first", "second"}));
}

}  // namespace
}  // namespace tarq
