// Fact binding: a form's cells written into an instance and laid out again
// from it, open axes growing an item for each set of values in the order
// they were saved; the checks before a save (required values, duplicate
// value sets) and the changes of key values reported after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/fact.h"
#include "core/instance.h"
#include "core/words.h"
#include "runtime/messagehook.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

constexpr char kFormRub[] = "m:Rub";
constexpr char kFormUsd[] = "m:Usd";

// Row axis t:Party (typed): a key, an amount in USD and a due date. Row
// axis t:Cur (explicit, a list of its own name, default member RUB): a key and a sum. A
// total. Column axis t:Year: a key in the title row over a count.
constexpr const char* kBindingForm =
    "<fastgrid from_col=\"1\" to_col=\"4\" from_row=\"1\" to_row=\"6\" model=\"M\" xmlns:t=\"http://t\" "
    "xmlns:m=\"http://m\">\r\n"
    "<styles>\r\n<style id=\"1\" itype=\"1\"/>\r\n<style id=\"2\" itype=\"2\" unit=\"USD\"/>\r\n"
    "<style id=\"3\" itype=\"6\"/>\r\n<style id=\"4\" itype=\"3\" decimals=\"2\" unit=\"RUB\"/>\r\n"
    "<style id=\"5\" itype=\"4\"/>\r\n<style id=\"6\" itype=\"2\" unit=\"RUB\"/>\r\n</styles>\r\n"
    "<cols>\r\n<col id=\"4\" prefix=\"4\" aspect_1=\"t:Year\"/>\r\n</cols>\r\n"
    "<rows>\r\n<row id=\"2\" prefix=\"010\" aspect_1=\"t:Party\"/>\r\n<row id=\"4\" prefix=\"020\" aspect_1=\"t:Cur\"/>\r\n"
    "<row id=\"5\" prefix=\"030\"/>\r\n<row id=\"6\" prefix=\"040\"/>\r\n</rows>\r\n"
    "<cells>\r\n<cell row=\"1\" col=\"1\">Title</cell>\r\n"
    "<cell row=\"1\" col=\"4\" style=\"1\" taxis_1=\"t:Year\"/>\r\n"
    "<cell row=\"2\" col=\"1\" style=\"1\" taxis_1=\"t:Party\"/>\r\n"
    "<cell row=\"2\" col=\"2\" style=\"2\" concept=\"t:Amount\" period=\"@date\" scenario_1=\"t:Party=*\"/>\r\n"
    "<cell row=\"2\" col=\"3\" style=\"5\" concept=\"t:Due\" period=\"@date\" scenario_1=\"t:Party=*\"/>\r\n"
    "<cell row=\"3\" col=\"1\">Currencies</cell>\r\n"
    "<cell row=\"4\" col=\"1\" style=\"3\" list=\"t:Cur\" list_cap=\"Валюта\" taxis_1=\"t:Cur\"/>\r\n"
    "<cell row=\"4\" col=\"2\" style=\"4\" concept=\"t:Cash\" period=\"@date\" scenario_1=\"t:Cur=*\"/>\r\n"
    "<cell row=\"5\" col=\"1\">Total</cell>\r\n"
    "<cell row=\"5\" col=\"2\" style=\"6\" concept=\"t:Total\" period=\"@date\"/>\r\n"
    "<cell row=\"6\" col=\"1\">Count</cell>\r\n"
    "<cell row=\"6\" col=\"4\" style=\"6\" concept=\"t:Count\" period=\"@date\" scenario_1=\"t:Year=*\"/>\r\n"
    "</cells>\r\n<lists>\r\n<list id=\"t:Cur\">\r\n<item>m:Rub=Рубль</item>\r\n<item>m:Usd=Доллар</item>\r\n"
    "</list>\r\n</lists>\r\n"
    "<typedDomains>\r\n<t:Party>t:PartyName</t:Party>\r\n<t:Year>t:YearName</t:Year>\r\n</typedDomains>\r\n"
    "<dimensionDefaults>\r\n<t:Cur>m:Rub</t:Cur>\r\n</dimensionDefaults>\r\n</fastgrid>\r\n";

// An owning axis A (a key and an amount) with a nested axis B (a key and
// a part) in each of its items.
constexpr const char* kNestedForm =
    "<fastgrid from_col=\"1\" to_col=\"2\" from_row=\"1\" to_row=\"4\" model=\"N\" xmlns:t=\"http://t\">\r\n"
    "<styles>\r\n<style id=\"1\" itype=\"1\"/>\r\n<style id=\"2\" itype=\"2\" unit=\"RUB\"/>\r\n</styles>\r\n"
    "<rows>\r\n<row id=\"2\" prefix=\"010\" aspect_1=\"A\"/>\r\n"
    "<row id=\"3\" prefix=\"011\" aspect_1=\"A\" aspect_2=\"B\"/>\r\n</rows>\r\n"
    "<cells>\r\n<cell row=\"1\" col=\"1\">Title</cell>\r\n"
    "<cell row=\"2\" col=\"1\" style=\"1\" taxis_1=\"A\"/>\r\n"
    "<cell row=\"2\" col=\"2\" style=\"2\" concept=\"t:Amount\" period=\"@date\" scenario_1=\"A=*\"/>\r\n"
    "<cell row=\"3\" col=\"1\" style=\"1\" taxis_1=\"B\"/>\r\n"
    "<cell row=\"3\" col=\"2\" style=\"2\" concept=\"t:Part\" period=\"@date\" scenario_1=\"A=*\" "
    "scenario_2=\"B=*\"/>\r\n"
    "<cell row=\"4\" col=\"1\">Total</cell>\r\n</cells>\r\n"
    "<typedDomains>\r\n<A>t:AName</A>\r\n<B>t:BName</B>\r\n</typedDomains>\r\n</fastgrid>\r\n";

class FactBindingTest : public RepGridTest {
 protected:
  void SetUp() override {
    RepGridTest::SetUp();
    oldHook = SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned) {
      messages.push_back(caption + ": " + text);
      return kIdOk;
    });
  }
  void TearDown() override {
    SetMessageHook(oldHook);
    second.reset();
    RepGridTest::TearDown();
  }

  static void Open(TXBRLRepGrid& g, const char* form) {
    g.LoadFromXMLString(form);
    g.Entity = kEntity;
    g.SetDefaultPeriod("31.12.2024");
    g.SetWorkMode(wmWork);
  }
  // Another grid of the same form, as the next window that opens the page.
  TXBRLRepGrid& Second(const char* form) {
    second = std::make_unique<TXBRLRepGrid>();
    second->SetViewport(&secondViewport);
    Open(*second, form);
    return *second;
  }

  // A new item after the item at index; the first index of the new item.
  int AddItem(TXBRLRepGrid& g, int index, bool columns = false) {
    TXBRLAxis& axis = columns ? g.ColAxis() : g.RowAxis();
    const int next = axis.ItemLast(index) + 1;
    EXPECT_GT(axis.ExecuteItemCommand(index, TXBRLAxis::icAddAfter), 0);
    return next;
  }
  TXBRLRepRange& At(TXBRLRepGrid& g, int col, int row) {
    TXBRLRepRange* cell = g.RangeAt(TPoint{col, row}, true);
    if (!cell) throw std::runtime_error("no cell");
    return *cell;
  }

  // Three parties (not in alphabetical order), a dollar and a rouble sum,
  // a total and two years.
  void FillMain() {
    Open(*grid, kBindingForm);
    Cell(1, 2).SetText("Вектор");
    Cell(2, 2).SetText("100");
    Cell(3, 2).SetText("05.03.2025");
    int row = AddItem(*grid, 2);
    Cell(1, row).SetText("Альфа");
    Cell(2, row).SetText("200");
    row = AddItem(*grid, row);
    Cell(1, row).SetText("Бета");
    Cell(2, row).SetText("300");
    const int cur = row + 2;
    Cell(1, cur).SetText(kFormUsd);
    Cell(2, cur).SetText("10.50");
    row = AddItem(*grid, cur);
    Cell(1, row).SetText(kFormRub);
    Cell(2, row).SetText("20.00");
    Cell(2, row + 1).SetText("600");
    Cell(4, 1).SetText("2024");
    Cell(4, row + 2).SetText("7");
    const int col = AddItem(*grid, 4, true);
    Cell(col, 1).SetText("2023");
    Cell(col, row + 2).SetText("5");
  }

  TMessageHook oldHook;
  std::vector<std::string> messages;
  TFakeViewport secondViewport{1000, 800};
  std::unique_ptr<TXBRLRepGrid> second;
};

TEST_F(FactBindingTest, ASavedPageLoadsBackInTheSameOrderFactForFact) {
  FillMain();
  TInstance first;
  ASSERT_TRUE(grid->SaveFacts(first, false));
  const std::vector<std::string> saved = FactRecords(first);
  // The rouble sum is written without its default member; the typed and
  // the explicit members with the fact.
  EXPECT_NE(std::find(saved.begin(), saved.end(), "t:Cash|31.12.2024||RUB|2|20.00|M:020.2:"), saved.end())
      << ::testing::PrintToString(saved);
  EXPECT_NE(std::find(saved.begin(), saved.end(), "t:Due|31.12.2024|t:Party=Вектор|||2025-03-05|M:010.1:"),
            saved.end());
  EXPECT_EQ(first.Units.GetValue("USD"), "iso4217:USD");
  EXPECT_EQ(first.Namespaces.GetValue("t"), "http://t");

  TXBRLRepGrid& back = Second(kBindingForm);
  ASSERT_TRUE(back.LoadFacts(first, false));
  EXPECT_EQ(ValueTexts(back), ValueTexts(*grid));
  EXPECT_EQ(back.RowAxis().Count(), grid->RowAxis().Count());
  EXPECT_EQ(back.ColAxis().Count(), grid->ColAxis().Count());
  EXPECT_FALSE(back.CanUndo());

  TInstance again;
  ASSERT_TRUE(back.SaveFacts(again, false));
  EXPECT_EQ(FactRecords(again), saved);

  // Loading once more starts from an empty page.
  ASSERT_TRUE(back.LoadFacts(again, true));
  EXPECT_EQ(ValueTexts(back), ValueTexts(*grid));
  TInstance empty;
  EXPECT_FALSE(back.LoadFacts(empty, false));
  EXPECT_EQ(back.GetMaxRow(), 6);
}

TEST_F(FactBindingTest, NestedItemsComeBackInsideTheirOwners) {
  Open(*grid, kNestedForm);
  // A1 with parts B1, B2; A2 with part B3.
  Cell(1, 2).SetText("A1");
  Cell(2, 2).SetText("10");
  Cell(1, 3).SetText("B1");
  Cell(2, 3).SetText("1");
  int row = AddItem(*grid, 3);
  Cell(1, row).SetText("B2");
  Cell(2, row).SetText("2");
  row = AddItem(*grid, 2);
  Cell(1, row).SetText("A2");
  Cell(2, row).SetText("20");
  Cell(1, row + 1).SetText("B3");
  Cell(2, row + 1).SetText("3");
  ASSERT_EQ(ValueTexts(*grid), "||A1;10;|B1;1;|B2;2;|A2;20;|B3;3;|");

  TInstance instance;
  ASSERT_TRUE(grid->SaveFacts(instance, false));
  TXBRLRepGrid& back = Second(kNestedForm);
  ASSERT_TRUE(back.LoadFacts(instance, false));
  EXPECT_EQ(ValueTexts(back), ValueTexts(*grid));
  for (int r = 1; r <= back.GetMaxRow(); ++r) EXPECT_EQ(back.RowAxis().GetOid(r), grid->RowAxis().GetOid(r)) << r;
}

TEST_F(FactBindingTest, FactsAreShownWithTheirOwnUnitAndOnlyForListedMembers) {
  Open(*grid, kBindingForm);
  TInstance instance;
  {
    TWriteVersion version(instance);
    TDimensions scenario;
    TDimension* party = scenario.AddDimension("t:Party");
    party->SetMember("Вектор");
    party->SetTypedElement("t:PartyName");
    TPeriod period;
    period.Instant = TextToDate("31.12.2024");
    const std::string named =
        instance.FindOrAddContext("other#entity", period, nullptr, "", nullptr, &scenario)->GetName();
    instance.SetFact(version.Number(), named, "", "0", "RUB", "100", "t:Amount");
    TDimensions euro;
    euro.AddDimension("t:Cur")->SetMember("m:Eur");
    const std::string eur = instance.FindOrAddContext(kEntity, period, nullptr, "", nullptr, &euro)->GetName();
    instance.SetFact(version.Number(), eur, "", "2", "EUR", "5", "t:Cash");
    // A fact of the default member is stored without the dimension.
    const std::string plain = instance.FindOrAddContext(kEntity, period, nullptr, "", nullptr, nullptr)->GetName();
    instance.SetFact(version.Number(), plain, "", "2", "RUB", "7", "t:Cash");
    version.Commit();
  }
  ASSERT_TRUE(grid->LoadFacts(instance, false));
  // Any entity; the unit of the fact over the cell's own.
  EXPECT_EQ(Cell(2, 2).GetText(), "100");
  EXPECT_EQ(Cell(2, 2).CellUnit(), "RUB");
  EXPECT_EQ(Cell(1, 2).GetText(), "Вектор");
  // The euro is not among the list's keys: one currency item, the rouble.
  EXPECT_EQ(Cell(1, 4).GetText(), kFormRub);
  EXPECT_EQ(Cell(2, 4).GetText(), "7.00");
  EXPECT_EQ(Cell(1, 5).GetText(), "Total");
}

TEST_F(FactBindingTest, ChecksBeforeASave) {
  Open(*grid, kBindingForm);
  // A party with data but no name writes its facts as not stated.
  Cell(2, 2).SetText("100");
  TInstance instance;
  ASSERT_TRUE(grid->SaveFacts(instance, false));
  EXPECT_EQ(FactRecords(instance), std::vector<std::string>{"t:Amount|31.12.2024|t:Party=НП|USD|0|100|M:010.1:"});
  EXPECT_TRUE(messages.empty());

  // A sum without its currency stops the save, listing the list's caption
  // and the rows.
  Cell(2, 4).SetText("1");
  const int row = AddItem(*grid, 4);
  Cell(2, row).SetText("2");
  TInstance refused;
  EXPECT_FALSE(grid->SaveFacts(refused, false));
  EXPECT_EQ(FactRecords(refused).size(), 0u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Ошибка: Не заполнены обязательные значения открытых осей:\r\n1. \"Валюта\", строки [020.1,020.2]"
            "\r\nСохранение прервано.");
  Cell(1, 4).SetText(kFormUsd);
  Cell(1, row).SetText(kFormRub);

  // Two parties of one name with amounts are one set of values twice.
  Cell(1, 2).SetText("Вектор");
  const int twin = AddItem(*grid, 2);
  Cell(1, twin).SetText("Вектор");
  Cell(2, twin).SetText("5");
  messages.clear();
  EXPECT_FALSE(grid->SaveFacts(refused, true));
  EXPECT_EQ(messages, std::vector<std::string>{
                          "Ошибка: Дублирование наборов значений открытых осей. Сохранение прервано."});
  std::vector<std::string> rows;
  grid->onTaxisDuplicate = [&](TXBRLRepGrid&, THashTree& x, THashTree& y, bool& go) {
    EXPECT_EQ(x.Count(), 0);
    y.ForEach([&](THashNode& node, bool&) { rows.push_back(node.GetName() + "=" + node.GetStrings()->CommaText()); });
    go = true;
  };
  messages.clear();
  EXPECT_TRUE(grid->SaveFacts(refused, true));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(rows, std::vector<std::string>{"Вектор=010.1,010.2"});
}

TEST_F(FactBindingTest, ItemsOfATypedAxisThatWriteOneContextAreDuplicates) {
  // Keys of two parties with amounts: an empty key is written as not
  // stated, so it meets another empty key and an "НП" typed out.
  struct TCase {
    const char* first;
    const char* second;
    const char* duplicates;  // row duplicates found, "" when the save goes on
  };
  const TCase cases[] = {
      {"", "", "НП=010.1,010.2"},
      {"", "НП", "НП=010.1,010.2"},
      {"Вектор", "", ""},
      {"", "Вектор", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.first + "\" and \"" + c.second + "\"");
    Open(*grid, kBindingForm);
    Cell(1, 2).SetText(c.first);
    Cell(2, 2).SetText("100");
    const int twin = AddItem(*grid, 2);
    Cell(1, twin).SetText(c.second);
    Cell(2, twin).SetText("200");
    std::vector<std::string> rows;
    grid->onTaxisDuplicate = [&](TXBRLRepGrid&, THashTree&, THashTree& y, bool& go) {
      y.ForEach([&](THashNode& node, bool&) { rows.push_back(node.GetName() + "=" + node.GetStrings()->CommaText()); });
      go = false;
    };
    TInstance instance;
    const bool saved = grid->SaveFacts(instance, false);
    EXPECT_EQ(saved, std::string(c.duplicates).empty());
    EXPECT_EQ(rows, std::string(c.duplicates).empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.duplicates});
    // A refused save writes nothing; one that goes on keeps both amounts.
    EXPECT_EQ(FactRecords(instance).size(), saved ? 2u : 0u);
    grid->onTaxisDuplicate = nullptr;
  }
}

TEST_F(FactBindingTest, ValuesTheirCellsTypesRefuseStopTheSave) {
  // An amount (a whole number) and a due date of one party.
  struct TCase {
    const char* amount;
    const char* due;
    const char* refused;  // the list of the message, "" when the save goes on
  };
  const TCase cases[] = {
      {"100", "05.03.2025", ""},
      {"100", "2025-03-05", ""},  // the form facts and imports use
      {"", "", ""},
      {"-", "", ""},
      {"abc", "", "1. Строка:010.1 \"abc\": Ожидается целое число"},
      {"1.5", "5 марта", "1. Строка:010.1 \"1.5\": Ожидается целое число\r\n"
                         "2. Строка:010.1 \"5 марта\": Ожидается дата ДД.ММ.ГГГГ"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.amount) + " / " + c.due);
    Open(*grid, kBindingForm);
    Cell(1, 2).SetText("Вектор");
    Cell(2, 2).SetText(c.amount);
    Cell(3, 2).SetText(c.due);
    messages.clear();
    TInstance instance;
    const bool saved = grid->SaveFacts(instance, false);
    const std::string refused = c.refused;
    EXPECT_EQ(saved, refused.empty());
    EXPECT_EQ(messages, refused.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{"Ошибка: Значения не соответствуют типу клеток:\r\n" +
                                                                   refused + "\r\nСохранение прервано."});
    if (!saved) {
      EXPECT_EQ(FactRecords(instance).size(), 0u);
    }
  }
}

TEST_F(FactBindingTest, ChangedAndRemovedKeyValuesAreReported) {
  FillMain();
  grid->KeyTaxis.Add("t:Party");
  TInstance instance;
  ASSERT_TRUE(grid->SaveFacts(instance, false));
  TXBRLRepGrid& g = Second(kBindingForm);
  g.KeyTaxis.Add("t:Party");
  ASSERT_TRUE(g.LoadFacts(instance, false));
  std::vector<std::string> changes;
  g.onKeyTaxisChanged = [&](TXBRLRepGrid&, const std::string& taxis, const std::string& from, const std::string& to) {
    changes.push_back(taxis + ":" + from + ">" + to);
  };
  At(g, 1, 3).SetText("Альфа-2");
  TInstance saved;
  ASSERT_TRUE(g.SaveFacts(saved, false));
  EXPECT_EQ(changes, std::vector<std::string>{"t:Party:Альфа>Альфа-2"});

  changes.clear();
  ASSERT_LT(g.RowAxis().ExecuteItemCommand(2, TXBRLAxis::icDelete), 0);
  ASSERT_TRUE(g.SaveFacts(saved, false));
  EXPECT_EQ(changes, std::vector<std::string>{"t:Party:Вектор>"});
  // Nothing changed since: nothing to report.
  changes.clear();
  ASSERT_TRUE(g.SaveFacts(saved, false));
  EXPECT_TRUE(changes.empty());
}

// The cells of one save look up the contexts they share once; items whose
// members differ only in where one member ends and the next begins still
// write contexts of their own.
TEST_F(FactBindingTest, MembersThatJoinToTheSameTextKeepTheirOwnContexts) {
  Open(*grid, kNestedForm);
  Cell(1, 2).SetText("x");
  Cell(2, 2).SetText("10");
  Cell(1, 3).SetText("yz");
  Cell(2, 3).SetText("1");
  const int row = AddItem(*grid, 2);
  Cell(1, row).SetText("xy");
  Cell(2, row).SetText("20");
  Cell(1, row + 1).SetText("z");
  Cell(2, row + 1).SetText("2");

  TInstance instance;
  ASSERT_TRUE(grid->SaveFacts(instance, false));
  // A=x, A=xy, A=x B=yz, A=xy B=z.
  EXPECT_EQ(instance.Contexts.Count(), 4) << ::testing::PrintToString(FactRecords(instance));
  TXBRLRepGrid& back = Second(kNestedForm);
  ASSERT_TRUE(back.LoadFacts(instance, false));
  EXPECT_EQ(ValueTexts(back), ValueTexts(*grid));
}

TEST_F(FactBindingTest, BlocksOfRowsShareOneContextCounter) {
  FillMain();
  ASSERT_TRUE(grid->CheckTaxisValues());
  TInstance instance;
  int counter = 1;
  TWriteVersion version(instance);
  grid->WriteFacts(instance, version.Number(), counter, 2, 1);
  const int afterFirst = counter;
  grid->WriteFacts(instance, version.Number(), counter, 100, 3);
  grid->WriteFacts(instance, version.Number(), counter, 100, grid->GetMaxRow() + 1);
  version.Commit();
  EXPECT_EQ(afterFirst, 2);
  // Every context has its own index for the model.
  std::vector<int> indexes;
  THashNodesList contexts;
  instance.Contexts.GetNodeList(contexts);
  for (THashNode* node : contexts) indexes.push_back(static_cast<TContext*>(node)->GetModelIndex("M"));
  std::sort(indexes.begin(), indexes.end());
  std::vector<int> expected(indexes.size());
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i) + 1;
  EXPECT_EQ(indexes, expected);
  EXPECT_EQ(counter, static_cast<int>(indexes.size()) + 1);
}

}  // namespace
}  // namespace tarq
