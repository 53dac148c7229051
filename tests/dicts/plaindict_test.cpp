// The plain dictionary over ".dic" files: loading from a folder place or a
// storage URL, lookups, the pick list through a stand-in window, the
// registry, and files that are cut, empty, misencoded or no file at all.
#include "dicts/plaindict.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dicts/dictform.h"
#include "platform/codepage.h"
#include "runtime/tarqfilesystem.h"
#include "tests/dicts/stringlines.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

using test::Strings;

const std::string kDemo = std::string(TARQ_TEST_DATA) + "/../../demo/dicts";

class PlainDict : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDictionaryRegistry();
    CreateFileSystem();
  }
  void TearDown() override {
    SetDictFormRunner(nullptr);
    FreeFileSystem();
    FreeDictionaryRegistry();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  test::TempDir dir_;
};

TEST_F(PlainDict, LooksKeysUpInTheDemoDictionary) {
  TPlainDict dict;
  dict.SetFilePlace(kDemo);
  dict.SetFileName("stock.dic");
  ASSERT_EQ(dict.Items().Count(), 11);
  EXPECT_EQ(dict.Items()[1], "100=Сырьё и материалы=шт");

  TStringList fields;
  EXPECT_TRUE(dict.CheckValue("", 1, false, fields, "310"));
  EXPECT_EQ(Strings(fields), (std::vector<std::string>{"310", "Аренда помещений", "м2"}));

  // Column 3 holds "шт" in several lines: the first wins.
  fields.Clear();
  EXPECT_TRUE(dict.CheckValue("", 3, false, fields, "шт"));
  EXPECT_EQ(fields[0], "100");

  // A header is one field; keys match exactly.
  fields.Clear();
  EXPECT_TRUE(dict.CheckValue("", 1, false, fields, "Услуги"));
  EXPECT_EQ(Strings(fields), (std::vector<std::string>{"Услуги"}));

  fields.Clear();
  fields.Add("было");
  for (auto [column, key] : {std::pair{1, "услуги"}, {1, "999"}, {2, "Услуги"}, {0, "310"},
                             {4, "310"}, {-1, "310"}})
    EXPECT_FALSE(dict.CheckValue("", column, false, fields, key)) << column << " " << key;
  EXPECT_EQ(Strings(fields), (std::vector<std::string>{"было"}));

  // An empty key is always there, with five empty fields.
  EXPECT_TRUE(dict.CheckValue("", 1, false, fields, ""));
  EXPECT_EQ(Strings(fields), (std::vector<std::string>{"было", "", "", "", "", ""}));

  TStringList list;
  dict.FillList("", 1, list);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(PlainDict, ReloadsWhenPlaceOrNameChange) {
  Write("list.dic", Utf8ToCp1251("1=из папки\r\n"));
  const std::string url = Write("url.dic", Utf8ToCp1251("1=по адресу\r\n"));
  TPlainDict dict;
  dict.SetFileName(url);  // no place: a storage URL
  EXPECT_EQ(Strings(dict.Items()), (std::vector<std::string>{"1=по адресу"}));
  dict.SetFileName("list.dic");  // no such URL: the items stay
  EXPECT_EQ(Strings(dict.Items()), (std::vector<std::string>{"1=по адресу"}));
  dict.SetFilePlace(dir_.File(""));
  EXPECT_EQ(Strings(dict.Items()), (std::vector<std::string>{"1=из папки"}));

  // Read from a form: nothing loads before the end of loading.
  TPlainDict loaded;
  loaded.BeginInit();
  loaded.SetCoderId("Список");
  loaded.SetFilePlace(dir_.File(""));
  loaded.SetFileName("list.dic");
  EXPECT_EQ(loaded.Items().Count(), 0);
  std::shared_ptr<IFastDictionary> found;
  EXPECT_FALSE(FindDictionary("Список", found));
  loaded.EndInit();
  EXPECT_EQ(loaded.Items().Count(), 1);
  EXPECT_TRUE(FindDictionary("список", found));
}

TEST_F(PlainDict, ReadsOnlyTheFirst64000BytesAndSurvivesMalformedFiles) {
  std::string big;
  while (big.size() < 70000) big += Utf8ToCp1251("ключ=аааааааааааааааааааа\r\n");
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> items;
  } cases[] = {
      {"empty", "", {}},
      {"lone CR and LF", "1=a\r2=b\n3=c\r\n\r\n4", {"1=a", "2=b", "3=c", "", "4"}},
      {"NUL bytes", std::string("1=a\0b\r\n2=c", 10), {std::string("1=a\0b", 5), "2=c"}},
      {"only separators", "=\r\n==\r\n===x", {"=", "==", "===x"}},
      {"UTF-8 instead of windows-1251", "1=\xD0\x90", {"1=Рђ"}},  // "А" read byte by byte
      {"undefined byte 0x98", "1=\x98", {"1=\xC2\x98"}},
  };
  for (const Case& c : cases) {
    TPlainDict dict;
    dict.SetFilePlace(dir_.File(""));
    Write("malformed.dic", c.bytes);
    dict.SetFileName("malformed.dic");
    EXPECT_EQ(Strings(dict.Items()), c.items) << c.name;
    TStringList fields;
    dict.CheckValue("", 2, false, fields, "никогда");
    EXPECT_EQ(fields.Count(), 0) << c.name;
  }

  TPlainDict dict;
  dict.SetFilePlace(dir_.File(""));
  Write("big.dic", big);
  dict.SetFileName("big.dic");
  // Lines of 27 bytes: 2370 whole ones and 10 bytes of the next.
  ASSERT_EQ(dict.Items().Count(), 2371);
  EXPECT_EQ(dict.Items()[2369], "ключ=аааааааааааааааааааа");
  EXPECT_EQ(dict.Items()[2370], "ключ=ааааа");

  // No file, a folder, a path out of the place: the items stay as they were.
  for (const char* name : {"missing.dic", "", "../malformed.dic", "/etc/passwd"}) {
    dict.SetFileName(name);
    EXPECT_GT(dict.Items().Count(), 1000) << name;
  }
  std::filesystem::create_directory(dir_.File("folder.dic"));
  dict.SetFileName("folder.dic");
  EXPECT_GT(dict.Items().Count(), 1000);
  dict.SetFilePlace("");
  dict.SetFileName("tarqfs://");
  EXPECT_GT(dict.Items().Count(), 1000);
}

TEST_F(PlainDict, PicksInTheListAndStaysRegisteredUnderItsLatestIdentifier) {
  auto dict = std::make_unique<TPlainDict>();
  dict->SetFilePlace(kDemo);
  dict->SetFileName("stock.dic");
  dict->SetCoderId("Запасы");
  dict->SetCoderId("Склад");
  std::shared_ptr<IFastDictionary> found;
  EXPECT_FALSE(FindDictionary("Запасы", found));
  ASSERT_TRUE(FindDictionary("склад", found));

  std::string shownCaption;
  bool ok = true;
  SetDictFormRunner([&](TDictForm& form) {
    shownCaption = form.Caption;
    EXPECT_FALSE(form.AllowAdd);
    EXPECT_EQ(form.TabIndex(), ok ? 1 : 2);  // the tab of the current key
    form.SetTabIndex(2);
    form.Click(1);
    return ok;
  });
  std::string key = "210";
  EXPECT_TRUE(found->SelectValue("склад", 1, "Материальные ценности", key));
  EXPECT_EQ(key, "310");
  EXPECT_EQ(shownCaption, "Материальные ценности");
  ok = false;
  EXPECT_TRUE(found->SelectValue("склад", 1, "", key));
  EXPECT_EQ(key, "310");

  TStringList fields;
  EXPECT_TRUE(found->CheckValue("склад", 1, true, fields, "110"));
  EXPECT_EQ(fields[1], "Топливо");

  const std::shared_ptr<IFastDictionary> kept = found;
  dict.reset();
  EXPECT_FALSE(FindDictionary("Склад", found));
  found = kept;
  // A reference kept past the component answers as an empty dictionary.
  fields.Clear();
  EXPECT_FALSE(found->CheckValue("склад", 1, true, fields, "110"));
}

}  // namespace
}  // namespace tarq
