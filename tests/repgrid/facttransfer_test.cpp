// Facts moved between the demo's two periods through the balance sheet: the
// source's current values land in the previous-year column, its company
// name is carried into the current period while its amounts are not, and
// existing facts are kept or replaced as the flags say; units follow the
// source when they are currencies.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/fact.h"
#include "core/instance.h"
#include "core/words.h"
#include "platform/streams.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

class FactTransferTest : public RepGridTest {
 protected:
  void SetUp() override {
    RepGridTest::SetUp();
    Open(*grid, "31.12.2024");
  }
  static void Open(TXBRLRepGrid& page, const char* period) {
    page.LoadFromXMLFile(DemoForm("bal.xmlm"));
    page.Entity = kEntity;
    page.modelId = "BAL";
    page.SetDefaultPeriod(period);
    page.SetWorkMode(wmWork);
  }

  // The instance of the year before: the balance of 31.12.2023 with the
  // figures of 31.12.2022 beside them.
  void FillSource() {
    TXBRLRepGrid before;
    Open(before, "31.12.2023");
    const std::pair<TPoint, const char*> values[] = {
        {{3, 2}, "ООО \"Ромашка\""}, {{3, 7}, "1500"}, {{4, 7}, "1200"}, {{3, 8}, "320"}, {{4, 8}, "300"}};
    for (const auto& [cell, text] : values) before.RangeAt(cell, true)->SetText(text);
    TWriteVersion version(source);
    int counter = 1;
    before.WriteFacts(source, version.Number(), counter, before.GetMaxRow(), 1);
    version.Commit();
  }

  struct TPut {
    const char* Concept;
    const char* Unit;
    const char* Value;
  };
  // Facts of no dimensions at the instant date, with 0 decimals.
  static void Put(TInstance& instance, const char* date, const std::vector<TPut>& facts, const char* modelKey) {
    TPeriod period;
    period.Instant = TextToDate(date);
    TDimensions none;
    TWriteVersion version(instance);
    TContext* context = instance.FindOrAddContext(kEntity, period, nullptr, "", &none, &none);
    for (const TPut& fact : facts)
      instance.SetFact(version.Number(), context->GetName(), modelKey, "0", fact.Unit, fact.Value, fact.Concept);
    version.Commit();
  }

  // concept|period|value|unit|decimals|model key of every fact of the target.
  std::vector<std::string> Target() {
    std::vector<std::string> records;
    TReadVersion version(target);
    TFactsList facts;
    target.FindFacts(version.Number(), facts, nullptr, false, "", nullptr, nullptr, nullptr, "", "");
    for (int i = 0; i < facts.Count(); ++i) {
      const TFact& fact = *facts.GetItem(i);
      const TContext* context = target.FindContext(fact.GetContextRef());
      records.push_back(fact.GetConcept() + "|" + context->Period.GetText() + "|" + fact.GetValue() + "|" +
                        fact.GetUnitRef() + "|" + fact.GetDecimals() + "|" + fact.ModelKey);
    }
    std::sort(records.begin(), records.end());
    return records;
  }

  TInstance source;
  TInstance target;
};

TEST_F(FactTransferTest, CurrentFiguresOfTheYearBeforeBecomeLastYearsFigures) {
  FillSource();
  grid->TransferFacts(source, target, "", 1 | 0x40);
  EXPECT_EQ(Target(), (std::vector<std::string>{
                          "dem:CompanyName|31.12.2024|ООО \"Ромашка\"|||BAL::3",
                          "dem:FixedAssets|31.12.2023|1500|RUB|0|BAL:010:3",
                          "dem:Inventories|31.12.2023|320|RUB|0|BAL:020:3",
                      }));
  // Without bit 0x40 no model keys travel.
  TInstance plain;
  grid->TransferFacts(source, plain, "", 1);
  TReadVersion version(plain);
  TFactsList facts;
  plain.FindFacts(version.Number(), facts, nullptr, false, "", nullptr, nullptr, nullptr, "", "");
  ASSERT_EQ(facts.Count(), 3);
  for (int i = 0; i < facts.Count(); ++i) EXPECT_EQ(facts.GetItem(i)->ModelKey, "");
}

TEST_F(FactTransferTest, ExistingFactsAreKeptUnlessReplaced) {
  FillSource();
  Put(target, "31.12.2023", {{"dem:FixedAssets", "RUB", "999"}}, "BAL:7:4");
  grid->TransferFacts(source, target, "", 1 | 0x40);
  EXPECT_EQ(Target()[1], "dem:FixedAssets|31.12.2023|999|RUB|0|BAL:7:4");
  grid->TransferFacts(source, target, "", 1 | 0x40 | 4);
  EXPECT_EQ(Target()[1], "dem:FixedAssets|31.12.2023|1500|RUB|0|BAL:010:3");
}

TEST_F(FactTransferTest, CurrencyUnitsStayOthersTakeTheCellsUnit) {
  Put(source, "31.12.2024", {{"dem:FixedAssets", "USD", "10"}, {"dem:Inventories", "EURO", "20"}}, "");
  grid->TransferFacts(source, target, "31.12.2024", 1);
  EXPECT_EQ(Target(), (std::vector<std::string>{
                          "dem:FixedAssets|31.12.2024|10|USD|0|",
                          "dem:Inventories|31.12.2024|20|RUB|0|",
                      }));
  // An empty source changes nothing.
  TInstance empty;
  TInstance untouched;
  grid->TransferFacts(empty, untouched, "", 1);
  EXPECT_EQ(untouched.Contexts.Count(), 0);
}

TEST_F(FactTransferTest, AnXbrlStreamComesIntoThePageAsOneUndoStep) {
  FillSource();
  TMemoryStream stream;
  {
    TReadVersion version(source);
    source.SaveToStream(version.Number(), stream, nullptr, "", false, false, "");
  }
  Cell(3, 10).SetText("77");
  stream.SetPosition(0);
  grid->TransferFromStream(stream, 1 | 0x40, "");
  EXPECT_EQ(Cell(4, 7).GetText(), "1500");
  EXPECT_EQ(Cell(3, 2).GetText(), "ООО \"Ромашка\"");
  EXPECT_EQ(Cell(3, 7).GetText(), "");
  EXPECT_EQ(Cell(3, 10).GetText(), "77");
  grid->Undo();
  EXPECT_EQ(Cell(4, 7).GetText(), "");
  EXPECT_EQ(Cell(3, 10).GetText(), "77");
  // A target started empty loses the page's own data.
  stream.SetPosition(0);
  grid->TransferFromStream(stream, 1 | 0x40 | 0x20, "");
  EXPECT_EQ(Cell(4, 7).GetText(), "1500");
  EXPECT_EQ(Cell(3, 10).GetText(), "");
}

// A copy that finds every fact in place stores nothing and hears each of
// them once, however many cells met it; a stream that gives the page
// nothing leaves it as it was, its undo log too, even when the page was to
// be emptied first.
TEST_F(FactTransferTest, FactsInPlaceAreCountedAndAStreamOfNothingLeavesThePage) {
  FillSource();
  TTransferTally first;
  grid->TransferFacts(source, target, "", 1 | 0x40, &first);
  EXPECT_EQ(first.Stored, 3);
  EXPECT_TRUE(first.Present.empty());
  TTransferTally again;
  EXPECT_EQ(grid->TransferFacts(source, target, "", 1 | 0x40, &again), 0);
  EXPECT_EQ(again.Stored, 0);
  EXPECT_EQ(again.Present.size(), 3u);
  // Replacing, the amounts are stored again; a text carried forward never
  // replaces one in place.
  TTransferTally replaced;
  grid->TransferFacts(source, target, "", 1 | 0x40 | 4, &replaced);
  EXPECT_EQ(replaced.Stored, 2);
  EXPECT_EQ(replaced.Present.size(), 1u);

  Cell(3, 7).SetText("5400");
  grid->ClearUndoLog();
  // Another taxonomy's fixed assets, under the page's own prefix.
  TInstance other;
  other.AddNamespace("dem", "http://other.example/xbrl/2024");
  Put(other, "31.12.2024", {{"dem:FixedAssets", "RUB", "1"}}, "");
  TMemoryStream stream;
  {
    TReadVersion version(other);
    other.SaveToStream(version.Number(), stream, nullptr, "", false, false, "");
  }
  for (const int flags : {1 | 0x40, 1 | 0x40 | 0x20, 1 | 0x40 | 0x20 | 0x10}) {
    SCOPED_TRACE(flags);
    stream.SetPosition(0);
    TTransferTally tally;
    grid->TransferFromStream(stream, flags, "", &tally);
    EXPECT_EQ(tally.Stored, 0);
    EXPECT_EQ(tally.Carried, 0);
    EXPECT_EQ(Cell(3, 7).GetText(), "5400");
    EXPECT_FALSE(grid->CanUndo());
  }
}

}  // namespace
}  // namespace tarq
