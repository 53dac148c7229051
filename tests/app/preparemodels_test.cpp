// The choice of models for the package's XBRL file: the menu as a tree with
// check boxes, ticked from the list in the data folder and written back to
// it byte for byte as the list's format fixes it.
#include "app/package/preparemodels.h"

#include <gtest/gtest.h>

#include "platform/settingsstore.h"
#include "tests/app/fakepackagedata.h"
#include "tests/platform/tempdir.h"
#include "xmls/xmltreelist.h"

namespace tarq {
namespace {

using test::ReadAll;
using test::TFakeData;
using test::TFakeLog;
using test::WriteAll;

// A menu with a form of two pages, a form without pages, a top-level form
// with a Cyrillic key and an item without a key.
constexpr char kStructure[] = R"(<root><set id="1"><menu>
  <item caption="Годовая отчетность">
    <form key="FIN" caption="Бухгалтерская отчетность" description="Баланс и отчет">
      <page key="BAL" caption="Баланс"><param name="formCode" value="1"/></page>
      <page key="PNL" caption="Отчет о финансовых результатах"/>
    </form>
    <item caption="Расшифровки">
      <form key="RCV" caption="Дебиторы"/>
    </item>
  </item>
  <form key="ОТЧ" caption="Пояснения"/>
</menu></set></root>)";

class PrepareModels : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
    data_.Folder = dir_.File("data");
    std::filesystem::create_directories(data_.Folder);
    data_.Structure.LoadXML(kStructure);
  }
  std::string ListFile() const { return data_.Folder + "/prepareModels.lst"; }
  static TVXMLTreeNode* FindNode(TVXMLTreeList& tree, const std::string& key) {
    for (TVXMLTreeNode* node = tree.GetFirstNode(); node != nullptr; node = node->GetNext())
      if (node->Element && node->Element.GetAttribute("key") == key) return node;
    throw std::runtime_error("no node " + key);
  }
  TVXMLTreeNode* Node(const std::string& key) { return FindNode(tree_, key); }
  TVCheckState State(const std::string& key) { return Node(key)->CheckState(); }

  test::TempDir dir_;
  TFakeData data_;
  TVXMLTreeList tree_;
  TselectPrepareModelsFrm form_{tree_};
};

TEST_F(PrepareModels, TheStoredListTicksItsFormsAndPagesAndOkWritesTheTickedOnes) {
  // Pages before their form, siblings in order; keys in windows-1251.
  struct Case {
    const char* stored;
    const char* tick;  // a node the user then ticks, or null
    TVCheckState fin;
    const char* written;
  } cases[] = {
      // A form with only some pages ticked shows partly ticked and is not
      // written; its ticked pages are, and the list comes back as it was.
      {"PNL\r\nRCV\r\n", nullptr, TVCheckState::Mixed, "PNL\r\nRCV\r\n"},
      // Its other page ticked, the form is ticked and follows its pages.
      {"PNL\r\nRCV\r\n", "BAL", TVCheckState::Checked, "BAL\r\nPNL\r\nFIN\r\nRCV\r\n"},
      // A listed form takes its pages with it.
      {"FIN\r\n", nullptr, TVCheckState::Checked, "BAL\r\nPNL\r\nFIN\r\n"},
      // The Cyrillic key is windows-1251 on both ways; keys that match no
      // form or page, and blank lines, are dropped.
      {"\xCE\xD2\xD7\r\nOLD\r\n\r\n", nullptr, TVCheckState::Unchecked, "\xCE\xD2\xD7\r\n"},
      // The last line without its line break is read all the same.
      {"BAL", nullptr, TVCheckState::Mixed, "BAL\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TVXMLTreeList tree;
    TselectPrepareModelsFrm form(tree);
    WriteAll(ListFile(), c.stored);
    form.Fill(data_);
    if (c.tick != nullptr) tree.SetCheckState(*FindNode(tree, c.tick), true);
    EXPECT_EQ(FindNode(tree, "FIN")->CheckState(), c.fin);
    form.Accept(data_);
    EXPECT_EQ(ReadAll(ListFile()), c.written);
  }
}

TEST_F(PrepareModels, TheTreeHoldsTheMenuOfTheCurrentPeriodAndLeavesTheConfigurationUntouched) {
  form_.Fill(data_);
  ASSERT_EQ(tree_.TopLevelCount(), 2);
  EXPECT_EQ(tree_.CellText(*tree_.TopLevel(0), 0), "Годовая отчетность");
  EXPECT_EQ(tree_.CellText(*Node("FIN"), 1), "Баланс и отчет");
  EXPECT_EQ(Node("BAL")->ChildCount(), 0);  // a page's params are no nodes
  EXPECT_EQ(tree_.Columns[1].Caption, "Описание");
  EXPECT_EQ(tree_.ColWidths(), "304,469");
  // No list: nothing ticked.
  EXPECT_TRUE(form_.CheckedKeys().empty());

  form_.CheckAllClick(true);
  EXPECT_EQ(form_.CheckedKeys(), (std::vector<std::string>{"BAL", "PNL", "FIN", "RCV", "ОТЧ"}));
  EXPECT_TRUE(data_.Structure.SelectNodes("//*[@checked]").empty());
  form_.CheckAllClick(false);
  EXPECT_TRUE(form_.CheckedKeys().empty());

  // OK with nothing ticked stores an empty list.
  form_.Accept(data_);
  EXPECT_TRUE(std::filesystem::exists(ListFile()));
  EXPECT_EQ(ReadAll(ListFile()), "");
}

TEST_F(PrepareModels, TheTreeIsFilledOnceSoTicksLeftByCancelStay) {
  WriteAll(ListFile(), "RCV\r\n");
  form_.Fill(data_);
  tree_.SetCheckState(*Node("PNL"), true);
  // Cancel: nothing is written; the next showing fills nothing anew, even
  // when the file changed meanwhile.
  WriteAll(ListFile(), "BAL\r\n");
  form_.Fill(data_);
  EXPECT_EQ(State("PNL"), TVCheckState::Checked);
  EXPECT_EQ(State("BAL"), TVCheckState::Unchecked);
  EXPECT_EQ(ReadAll(ListFile()), "BAL\r\n");
  EXPECT_EQ(data_.Writes, 0);
}

// The first quarter's menu: the balance sheet alone and a form of its own.
constexpr char kQuarterStructure[] = R"(<root><set id="2"><menu>
  <form key="FIN" caption="Промежуточная отчетность">
    <page key="BAL" caption="Баланс"/>
  </form>
  <form key="QTR" caption="Квартальные сведения"/>
</menu></set></root>)";

TEST_F(PrepareModels, AnotherPeriodShowsItsOwnMenuTickedFromItsListOrWithTheSharedTicks) {
  const std::string year = data_.Folder;
  const std::string quarter = dir_.File("quarter");
  std::filesystem::create_directories(quarter);
  ASSERT_TRUE(form_.Fill(data_));
  tree_.SetCheckState(*Node("RCV"), true);
  tree_.SetCheckState(*Node("BAL"), true);
  form_.Accept(data_);
  ASSERT_EQ(ReadAll(ListFile()), "BAL\r\nRCV\r\n");

  // The period changes: the quarter has no list yet, so the ticks of the
  // keys it shares with the year stay, and the year's other forms go.
  data_.Folder = quarter;
  data_.Structure.LoadXML(kQuarterStructure);
  EXPECT_TRUE(form_.Fill(data_));
  EXPECT_THROW(Node("RCV"), std::runtime_error);
  EXPECT_EQ(tree_.CellText(*tree_.TopLevel(1), 0), "Квартальные сведения");
  EXPECT_EQ(form_.CheckedKeys(), (std::vector<std::string>{"BAL", "FIN"}));
  // Within the quarter the tree stays as the user leaves it.
  tree_.SetCheckState(*Node("QTR"), true);
  EXPECT_FALSE(form_.Fill(data_));
  EXPECT_EQ(State("QTR"), TVCheckState::Checked);
  form_.Accept(data_);
  EXPECT_EQ(ReadAll(ListFile()), "BAL\r\nFIN\r\nQTR\r\n");

  // Back to the year: its own list ticks its own menu.
  data_.Folder = year;
  data_.Structure.LoadXML(kStructure);
  EXPECT_TRUE(form_.Fill(data_));
  EXPECT_EQ(form_.CheckedKeys(), (std::vector<std::string>{"BAL", "RCV"}));
  EXPECT_EQ(State("FIN"), TVCheckState::Mixed);

  // A period without a menu shows no form of another.
  data_.Folder = dir_.File("empty");
  data_.Structure.LoadXML("<root><set id=\"3\"/></root>");
  EXPECT_TRUE(form_.Fill(data_));
  EXPECT_EQ(tree_.TopLevelCount(), 0);
}

TEST_F(PrepareModels, ThePackageTakesWhatTheTreeShowsForThePlace) {
  const std::string year = data_.Folder;
  WriteAll(ListFile(), "RCV\r\nBAL\r\n");
  // The stored list, in its order.
  EXPECT_EQ(form_.PackageKeys(data_), (std::vector<std::string>{"RCV", "BAL"}));
  EXPECT_EQ(State("FIN"), TVCheckState::Mixed);

  // Another period without a list: the ticks it shares with the year, and
  // the file unread until one is written.
  data_.Folder = dir_.File("quarter");
  std::filesystem::create_directories(data_.Folder);
  data_.Structure.LoadXML(kQuarterStructure);
  EXPECT_EQ(form_.PackageKeys(data_), (std::vector<std::string>{"BAL", "FIN"}));
  // A choice of nothing, written, is nothing.
  form_.CheckAllClick(false);
  form_.Accept(data_);
  EXPECT_TRUE(form_.PackageKeys(data_).empty());

  data_.Folder = year;
  data_.Structure.LoadXML(kStructure);
  EXPECT_EQ(form_.PackageKeys(data_), (std::vector<std::string>{"RCV", "BAL"}));
}

TEST_F(PrepareModels, NothingToShowWithoutAMenuAndARefusedWriteRaises) {
  data_.Structure.LoadXML("<root><set id=\"1\"/></root>");
  form_.Fill(data_);
  EXPECT_EQ(tree_.TopLevelCount(), 0);

  data_.Structure.LoadXML(kStructure);
  form_.Fill(data_);
  EXPECT_EQ(tree_.TopLevelCount(), 2);
  data_.RefuseCommands = true;
  EXPECT_THROW(form_.Accept(data_), Exception);
  EXPECT_FALSE(std::filesystem::exists(ListFile()));
}

TEST_F(PrepareModels, TheGatheringAsksForEachListedModelInFileOrder) {
  form_.Fill(data_);
  tree_.SetCheckState(*Node("ОТЧ"), true);
  tree_.SetCheckState(*Node("BAL"), true);
  form_.Accept(data_);
  TFakeLog log;
  TPrepareReport report(data_, log);
  data_.ModelFacts["ОТЧ"] =
      "<xbrli:xbrl xmlns:xbrli=\"http://www.xbrl.org/2003/instance\"><xbrli:context id=\"c\">"
      "<xbrli:entity><xbrli:identifier scheme=\"s\">1</xbrli:identifier></xbrli:entity>"
      "<xbrli:period><xbrli:instant>2024-12-31</xbrli:instant></xbrli:period></xbrli:context>"
      "</xbrli:xbrl>";
  EXPECT_NE(report.CollectSelectedModels(), nullptr);
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                             "Отбор показателей модели \"BAL\"", "Показатели модели \"BAL\" отобраны",
                             "Отбор показателей модели \"ОТЧ\"", "Показатели модели \"ОТЧ\" отобраны"}));
}

TEST_F(PrepareModels, ColumnWidthsAreKeptInTheSettingsStore) {
  tree_.SetColWidths("200,300");
  form_.SaveColWidths();
  EXPECT_EQ(TSettingsStore::User().ReadString(kSelectPrepareModelsKey, "VXMLTreeList1.ColWidths"),
            "200,300");
  TVXMLTreeList tree;
  TselectPrepareModelsFrm form(tree);
  form.RestoreColWidths();
  EXPECT_EQ(tree.ColWidths(), "200,300");
}

}  // namespace
}  // namespace tarq
