// The facts report cells stand for: what each demo cell writes into an
// instance (concept, period, dimensions, unit, decimals, value, model key),
// the contexts they share, the queries that find their facts again, and the
// key values open-axis cells give to the aspects of their items.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/fact.h"
#include "core/instance.h"
#include "repgrid/currency.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

std::string TestForm(const char* name) { return RepGridTestData() + name; }

// concept | period | scenario | unit | decimals | value | model key
std::string Record(TInstance& instance, const TFact& fact) {
  const TContext* context = instance.FindContext(fact.GetContextRef());
  std::string scenario;
  if (context)
    for (int i = 0; i < context->Scenario.Count(); ++i) {
      const TDimension* dimension = context->Scenario.GetItem(i);
      if (!scenario.empty()) scenario += ",";
      scenario += dimension->GetText();
      if (!dimension->GetTypedElement().empty()) scenario += "[" + dimension->GetTypedElement() + "]";
    }
  return fact.GetConcept() + "|" + (context ? context->Period.GetText() : "?") + "|" + scenario + "|" +
         fact.GetUnitRef() + "|" + fact.GetDecimals() + "|" + fact.GetValue() + "|" + fact.ModelKey;
}

std::vector<std::string> Sorted(std::vector<std::string> records) {
  std::sort(records.begin(), records.end());
  return records;
}

class CellFactsTest : public RepGridTest {
 protected:
  // A form as its owner prepares it: entity, report period, work mode.
  void Open(const std::string& path) {
    grid->LoadFromXMLFile(path);
    grid->Entity = kEntity;
    grid->SetDefaultPeriod("31.12.2024");
    grid->SetWorkMode(wmWork);
  }
  void OpenDemo(const char* form, const char* model) {
    Open(DemoForm(form));
    grid->modelId = model;
  }

  // A second item of the open axis whose template item is row, below it:
  // a clone numbered 2.
  void AddSecondItem(int row) {
    grid->DuplicateRows(row + 1, row, row, 0);
    grid->RowAxis().SetOid(row + 1, "2");
  }

  // What a save does with the cells: key values into the aspects, then
  // every cell's fact under one write version.
  void WriteAll(int32_t* counter = nullptr) {
    const TRect all{1, 1, grid->GetMaxCol(), grid->GetMaxRow()};
    grid->IterateCells(
        all, [](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) { cell.PushTaxisValue(); },
        nullptr);
    TWriteVersion version(instance);
    grid->IterateCells(all,
                       [&](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) {
                         cell.WriteFact(version.Number(), instance, counter);
                       },
                       nullptr);
    version.Commit();
  }

  // Every fact of the instance as a record.
  std::vector<std::string> Records() {
    TReadVersion version(instance);
    TFactsList list;
    THashNodesList contexts;
    instance.Contexts.GetNodeList(contexts);
    for (THashNode* context : contexts) instance.GetContextFacts(version.Number(), context->GetName(), list, "");
    std::vector<std::string> records;
    for (int i = 0; i < list.Count(); ++i) records.push_back(Record(instance, *list.GetItem(i)));
    return Sorted(records);
  }

  // The records of the facts the cell finds.
  std::vector<std::string> Found(TXBRLRepRange& cell, bool anyEntity = false) {
    TReadVersion version(instance);
    TFactsList list;
    cell.FindFacts(list, version.Number(), nullptr, anyEntity, instance);
    std::vector<std::string> records;
    for (int i = 0; i < list.Count(); ++i) records.push_back(Record(instance, *list.GetItem(i)));
    return Sorted(records);
  }

  // The currency form with its defaults and list keys as the sections
  // give them.
  void OpenCurrencies() {
    Open(TestForm("currencies.xmlm"));
    grid->dimDefaults.SetValues("dem:CurrencyAxis", kRub);
    THashTree* keys = grid->ListTaxisKeys.FindOrAdd("dem:CurrencyAxis")->GetChildren();
    keys->FindOrAdd(kRub);
    keys->FindOrAdd(kUsd);
  }

  TInstance instance;
};

TEST_F(CellFactsTest, BalanceSheetCellsWriteTheirFacts) {
  OpenDemo("bal.xmlm", "BAL");
  Cell(3, 2).SetText("ООО Ромашка");
  Cell(3, 3).SetText("01");
  Cell(3, 7).SetText("1500");
  Cell(4, 7).SetText("1200");
  Cell(4, 8).SetText("0");
  Cell(3, 8).SetText("#");
  Cell(3, 9).SetText("-");
  Cell(3, 10).SetText("300");
  grid->ConceptDecimals.SetValue("dem:Cash", "-3");
  Cell(3, 13).SetText("900");
  Cell(3, 13).SetDisabled(true);
  Cell(3, 14).GetRepStyle()->AltDecimals = "INF";
  Cell(3, 14).SetText("50");

  int32_t counter = 1;
  WriteAll(&counter);

  EXPECT_EQ(Records(), Sorted({
                           "dem:CompanyName|31.12.2024||||ООО Ромашка|BAL::3",
                           "dem:LegalForm|31.12.2024||||01|BAL::3",
                           "dem:FixedAssets|31.12.2024||RUB|0|1500|BAL:010:3",
                           "dem:FixedAssets|31.12.2023||RUB|0|1200|BAL:010:4",
                           "dem:Inventories|31.12.2023||RUB|0|0|BAL:020:4",
                           "dem:Cash|31.12.2024||RUB|-3|300|BAL:040:3",
                           "dem:NoncurrentLiabilities|31.12.2024||RUB|INF|50|BAL:070:3",
                       }));

  // Two periods, two contexts, numbered in the order the cells met them.
  EXPECT_EQ(instance.Contexts.Count(), 2);
  EXPECT_EQ(counter, 3);
  TReadVersion version(instance);
  const TFact* current = instance.GetFact(version.Number(), "A1", false, "dem:CompanyName");
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(instance.FindContext("A1")->GetModelIndex("BAL"), 1);
  ASSERT_NE(instance.GetFact(version.Number(), "A2", false, "dem:FixedAssets"), nullptr);
  EXPECT_EQ(instance.FindContext("A2")->GetModelIndex("BAL"), 2);
}

TEST_F(CellFactsTest, ContextIndexesOfAModelAreGivenOnce) {
  OpenDemo("bal.xmlm", "BAL");
  Cell(3, 7).SetText("1500");
  Cell(3, 8).SetText("700");
  int32_t counter = 5;
  WriteAll(&counter);
  EXPECT_EQ(counter, 6);
  // Saved again, the context keeps its index and the counter stays.
  WriteAll(&counter);
  EXPECT_EQ(counter, 6);
  EXPECT_EQ(instance.FindContext("A1")->GetModelIndex("BAL"), 5);
  // Without a counter nothing is numbered.
  grid->modelId = "BAL2";
  WriteAll();
  EXPECT_EQ(instance.FindContext("A1")->GetModelIndex("BAL2"), 0);
}

TEST_F(CellFactsTest, IncomeStatementCellsWriteDurations) {
  OpenDemo("pnl.xmlm", "PNL");
  Cell(3, 5).SetText("1000");
  Cell(4, 5).SetText("800");
  Cell(3, 11).SetText("120");
  WriteAll();
  EXPECT_EQ(Records(), Sorted({
                           "dem:Revenue|01.01.2024 31.12.2024||RUB|0|1000|PNL:110:3",
                           "dem:Revenue|01.01.2023 31.12.2023||RUB|0|800|PNL:110:4",
                           "dem:NetProfit|01.01.2024 31.12.2024||RUB|0|120|PNL:170:3",
                       }));
}

TEST_F(CellFactsTest, OpenAxisItemsWriteTheirKeysAsTypedMembers) {
  OpenDemo("rcv.xmlm", "RCV");
  grid->typedDomains.SetValues("dem:CounterpartyAxis", "dem:CounterpartyName");
  // A second debtor.
  AddSecondItem(5);
  Cell(1, 5).SetText("ООО Вектор");
  Cell(2, 5).SetText("7701234567");
  Cell(3, 5).SetText("1500");
  Cell(4, 5).SetText("05.03.2025");
  // The second debtor is not named; its amount is in dollars.
  Cell(3, 6).SetText("700");
  Cell(3, 6).SetUnit(MapCurrencyMember(kUsd));
  Cell(3, 7).SetText("2200");
  WriteAll();

  EXPECT_EQ(grid->RepRow(5)->Aspects().GetValue("dem:CounterpartyAxis"), "ООО Вектор");
  EXPECT_EQ(grid->RepRow(6)->Aspects().GetValue("dem:CounterpartyAxis"), "");
  const std::string vector = "dem:CounterpartyAxis=ООО Вектор[dem:CounterpartyName]";
  EXPECT_EQ(Records(), Sorted({
                           "dem:CounterpartyTaxId|31.12.2024|" + vector + "|||7701234567|RCV:010.1:2",
                           "dem:ReceivableAmount|31.12.2024|" + vector + "|RUB|0|1500|RCV:010.1:3",
                           "dem:ReceivableDueDate|31.12.2024|" + vector + "|||2025-03-05|RCV:010.1:4",
                           "dem:ReceivableAmount|31.12.2024|dem:CounterpartyAxis=НП[dem:CounterpartyName]|USD|0|"
                           "700|RCV:010.2:3",
                           "dem:Receivables|31.12.2024||RUB|0|2200|RCV:090:3",
                       }));
}

TEST_F(CellFactsTest, ADateThatIsNoDateIsWrittenAsItStands) {
  OpenDemo("rcv.xmlm", "RCV");
  AddSecondItem(5);
  Cell(1, 5).SetText("ООО Вектор");
  Cell(4, 5).SetText("до востребования");
  Cell(1, 6).SetText("ООО Альфа");
  Cell(4, 6).SetText("31.02.2025");
  WriteAll();
  const std::vector<std::string> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].find("|31.02.2025|"), std::string::npos) << records[0];
  EXPECT_NE(records[1].find("|до востребования|"), std::string::npos) << records[1];
}

TEST_F(CellFactsTest, CurrencyItemsAtTheDefaultMemberLeaveTheDimensionOut) {
  OpenCurrencies();
  ASSERT_EQ(grid->modelId, "CUR");
  AddSecondItem(2);
  Cell(1, 2).SetText(kRub);
  Cell(2, 2).SetText("10.50");
  Cell(3, 2).SetText("99.00");
  Cell(1, 3).SetText(kUsd);
  Cell(2, 3).SetText("20.00");
  Cell(2, 3).SetUnit(MapCurrencyMember(kUsd));
  WriteAll();
  EXPECT_EQ(Records(), Sorted({
                           "dem:CashByCurrency|31.12.2024||RUB|2|10.50|CUR:010.1:2",
                           "dem:TurnoverByCurrency|01.01.2024 31.12.2024||RUB|INF|99.00|CUR:010.1:3",
                           std::string("dem:CashByCurrency|31.12.2024|dem:CurrencyAxis=") + kUsd +
                               "|USD|2|20.00|CUR:010.2:2",
                       }));
}

TEST_F(CellFactsTest, CellsWithoutPeriodTakeTheirRowsPeriod) {
  OpenCurrencies();
  grid->RepRow(4)->Aspects().SetValue("#period", "01.01.2020-31.12.2020");
  Cell(2, 4).SetText("5.00");
  Cell(3, 4).SetText("6.00");
  WriteAll();
  EXPECT_EQ(Records(), Sorted({
                           "dem:Cash|31.12.2020||RUB|2|5.00|CUR:020.1:2",
                           "dem:Turnover|01.01.2020 31.12.2020||RUB|INF|6.00|CUR:020.1:3",
                       }));

  // One date serves an instant; a column's period goes before the row's.
  instance.Clear();
  grid->RepRow(4)->Aspects().SetValue("#period", "30.06.2021");
  grid->RepCol(3)->Aspects().SetValue("#period", "01.01.2019-31.12.2019");
  WriteAll();
  EXPECT_EQ(Records(), Sorted({
                           "dem:Cash|30.06.2021||RUB|2|5.00|CUR:020.1:2",
                           "dem:Turnover|01.01.2019 31.12.2019||RUB|INF|6.00|CUR:020.1:3",
                       }));

  // Without any period source nothing is written.
  instance.Clear();
  grid->RepRow(4)->Aspects().Delete("#period");
  grid->RepCol(3)->Aspects().Delete("#period");
  EXPECT_FALSE(Cell(2, 4).HasPeriod());
  EXPECT_TRUE(Cell(2, 2).HasPeriod());
  WriteAll();
  EXPECT_TRUE(Records().empty());
}

TEST_F(CellFactsTest, DecimalsText) {
  OpenCurrencies();
  EXPECT_EQ(Cell(2, 2).DecimalsText(), "2");
  EXPECT_EQ(Cell(3, 2).DecimalsText(), "INF");
  // No unit, no decimals.
  EXPECT_EQ(Cell(1, 2).DecimalsText(), "");
  grid->ConceptDecimals.SetValue("dem:TurnoverByCurrency", "0");
  EXPECT_EQ(Cell(3, 2).DecimalsText(), "0");
}

TEST_F(CellFactsTest, ACellFindsTheFactsOfItsPeriodOnly) {
  OpenDemo("bal.xmlm", "BAL");
  Cell(3, 7).SetText("1500");
  Cell(4, 7).SetText("1200");
  Cell(3, 8).SetText("300");
  WriteAll();
  EXPECT_EQ(Found(Cell(3, 7)), std::vector<std::string>{"dem:FixedAssets|31.12.2024||RUB|0|1500|BAL:010:3"});
  EXPECT_EQ(Found(Cell(4, 7)), std::vector<std::string>{"dem:FixedAssets|31.12.2023||RUB|0|1200|BAL:010:4"});
  EXPECT_TRUE(Found(Cell(4, 8)).empty());

  // Another company's facts are found only when any entity is asked for.
  grid->Entity = "http://www.cbr.ru#9999999999999";
  EXPECT_TRUE(Found(Cell(3, 7)).empty());
  EXPECT_EQ(Found(Cell(3, 7), true).size(), 1u);

  // A disabled cell finds nothing.
  grid->Entity = kEntity;
  Cell(3, 7).SetDisabled(true);
  EXPECT_TRUE(Found(Cell(3, 7)).empty());
}

TEST_F(CellFactsTest, ACellWithoutPeriodFindsEveryPeriod) {
  OpenCurrencies();
  grid->RepRow(4)->Aspects().SetValue("#period", "31.12.2023");
  Cell(2, 4).SetText("5.00");
  WriteAll();
  grid->RepRow(4)->Aspects().SetValue("#period", "31.12.2024");
  Cell(2, 4).SetText("7.00");
  WriteAll();
  EXPECT_EQ(Found(Cell(2, 4)), Sorted({
                                   "dem:Cash|31.12.2023||RUB|2|5.00|CUR:020.1:2",
                                   "dem:Cash|31.12.2024||RUB|2|7.00|CUR:020.1:2",
                               }));
}

TEST_F(CellFactsTest, OpenAxisCellsFindAnyMemberUnlessOneIsFixed) {
  OpenCurrencies();
  AddSecondItem(2);
  Cell(1, 2).SetText(kRub);
  Cell(2, 2).SetText("10.50");
  Cell(1, 3).SetText(kUsd);
  Cell(2, 3).SetText("20.00");
  WriteAll();
  const std::string rub = "dem:CashByCurrency|31.12.2024||RUB|2|10.50|CUR:010.1:2";
  const std::string usd = std::string("dem:CashByCurrency|31.12.2024|dem:CurrencyAxis=") + kUsd + "|RUB|2|20.00|CUR:010.2:2";

  // The default member's facts have no dimension; they are found because
  // the axis's list holds the default among its keys.
  EXPECT_EQ(Found(Cell(2, 2)), Sorted({rub, usd}));
  grid->FixedTaxisValues.SetValues("dem:CurrencyAxis", kUsd);
  EXPECT_EQ(Found(Cell(2, 2)), std::vector<std::string>{usd});
  grid->FixedTaxisValues.Clear();
  grid->ListTaxisKeys.Clear();
  EXPECT_EQ(Found(Cell(2, 2)), std::vector<std::string>{usd});
}

TEST_F(CellFactsTest, OpenAxisDimensionsAreQueriedForAnyMember) {
  OpenDemo("rcv.xmlm", "RCV");
  grid->typedDomains.SetValues("dem:CounterpartyAxis", "dem:CounterpartyName");
  TDimensions scenario;
  TDimensions segment;
  Cell(3, 5).BuildQueryDimensions(scenario, segment);
  ASSERT_EQ(scenario.Count(), 1);
  EXPECT_EQ(scenario.GetItem(0)->GetText(), "dem:CounterpartyAxis=*");
  EXPECT_EQ(scenario.GetItem(0)->GetTypedElement(), "dem:CounterpartyName");
  EXPECT_EQ(segment.Count(), 0);
  // A fixed value of the axis is the only member asked for.
  grid->FixedTaxisValues.SetValues("dem:CounterpartyAxis", "ООО Вектор");
  TDimensions fixed;
  Cell(3, 5).BuildQueryDimensions(fixed, segment);
  EXPECT_EQ(fixed.GetMember("dem:CounterpartyAxis"), "ООО Вектор");
  EXPECT_EQ(fixed.GetItem(0)->GetTypedElement(), "dem:CounterpartyName");
}

TEST_F(CellFactsTest, TheCellsOwnDimensionsAreQueriedForTheirMember) {
  OpenCurrencies();
  TXBRLRepRange& cash = Cell(2, 4);
  ASSERT_EQ(cash.ScenarioCount(), 0);
  auto& area = static_cast<TXBRLARange&>(*cash.Area);
  area.AddScenario(std::string("dem:CurrencyAxis=") + kUsd);
  TDimensions scenario;
  TDimensions segment;
  cash.BuildQueryDimensions(scenario, segment);
  ASSERT_EQ(scenario.Count(), 1);
  EXPECT_EQ(scenario.GetMember("dem:CurrencyAxis"), kUsd);
  // Nothing at the default.
  area.ClearScenarios();
  area.AddScenario(std::string("dem:CurrencyAxis=") + kRub);
  TDimensions none;
  cash.BuildQueryDimensions(none, segment);
  EXPECT_EQ(none.Count(), 0);
}

TEST_F(CellFactsTest, KeyAndConceptCellsMakeTheItemsKey) {
  Load("rcv.xmlm");
  // The tax id belongs to the open axis too: the key becomes name and id.
  Cell(2, 5).AddTaxis("dem:CounterpartyAxis");
  grid->SetWorkMode(wmWork);
  AddSecondItem(5);
  Cell(1, 5).SetText("ООО Вектор");
  Cell(2, 5).SetText("7701234567");
  // A concept cell leaves an empty key empty.
  Cell(2, 6).SetText("7709876543");
  grid->IterateCells(TRect{1, 1, 4, 7},
                     [](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) {
                       cell.PushTaxisValue();
                     },
                     nullptr);
  EXPECT_EQ(grid->RepRow(5)->Aspects().GetValue("dem:CounterpartyAxis"), "ООО Вектор#7701234567");
  EXPECT_EQ(grid->RepRow(6)->Aspects().GetValue("dem:CounterpartyAxis"), "");
  // A key cell fills only an empty aspect.
  Cell(1, 5).PushTaxisValue();
  EXPECT_EQ(grid->RepRow(5)->Aspects().GetValue("dem:CounterpartyAxis"), "ООО Вектор#7701234567");
}

}  // namespace
}  // namespace tarq
