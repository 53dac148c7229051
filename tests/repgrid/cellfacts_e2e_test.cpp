// The facts of demo cells through the XBRL runtime of this build: the
// runtime resolves the forms' period expressions for the grid, stores what
// the cells write and gives it back, and every cell finds its own fact in
// what came back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/folders.h"
#include "core/instance.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "repgrid/currency.h"
#include "runtime/copyparser.h"
#include "runtime/runtimelib.h"
#include "runtime/xbrlserver.h"
#include "tests/repgrid/demoruntime.h"

namespace tarq {
namespace {

struct TDemoCell {
  int Col;
  int Row;
  const char* Text;
};

struct TDemoForm {
  const char* Model;
  const char* File;
  // Rows of the open axis that get a second item, cloned below them.
  int ItemRow;
  std::vector<TDemoCell> Cells;
  // Values the runtime gives back: concept, period, value.
  std::vector<std::string> Facts;
};

std::string FactLine(TInstance& instance, const TFact& fact) {
  const TContext* context = instance.FindContext(fact.GetContextRef());
  std::string line = fact.GetConcept() + "|" + (context ? context->Period.GetText() : "?") + "|";
  if (context) line += context->Scenario.GetText();
  return line + "|" + fact.GetUnitRef() + "|" + fact.GetDecimals() + "|" + fact.GetValue();
}

class CellFactsRuntimeTest : public DemoRuntimeTest {
 protected:
  // The form opened with a second item of its open axis when it has one.
  void Open(const TDemoForm& form) {
    OpenDemoForm(form.Model, form.File);
    if (form.ItemRow != 0) {
      grid->DuplicateRows(form.ItemRow + 1, form.ItemRow, form.ItemRow, 0);
      grid->RowAxis().SetOid(form.ItemRow + 1, "2");
    }
  }
};

TEST_F(CellFactsRuntimeTest, DemoCellsFactsComeBackFromTheRuntime) {
  const std::string vector = "dem:CounterpartyAxis=ООО Вектор";
  const std::vector<TDemoForm> forms = {
      {"BAL",
       "bal.xmlm",
       0,
       {{3, 2, "ООО Ромашка"}, {3, 3, "01"}, {3, 7, "1500"}, {4, 7, "1200"}, {3, 10, "-"}, {4, 16, "4100"}},
       {"dem:CompanyName|31.12.2024||||ООО Ромашка", "dem:LegalForm|31.12.2024||||01",
        "dem:FixedAssets|31.12.2024||RUB|0|1500", "dem:FixedAssets|31.12.2023||RUB|0|1200",
        "dem:TotalEquityAndLiabilities|31.12.2023||RUB|0|4100"}},
      {"PNL",
       "pnl.xmlm",
       0,
       {{3, 5, "1000"}, {4, 5, "800"}, {3, 11, "120"}},
       {"dem:Revenue|01.01.2024 31.12.2024||RUB|0|1000", "dem:Revenue|01.01.2023 31.12.2023||RUB|0|800",
        "dem:NetProfit|01.01.2024 31.12.2024||RUB|0|120"}},
      {"RCV",
       "rcv.xmlm",
       5,
       {{1, 5, "ООО Вектор"}, {2, 5, "7701234567"}, {3, 5, "1500"}, {4, 5, "05.03.2025"}, {3, 6, "700"}},
       {"dem:CounterpartyTaxId|31.12.2024|" + vector + "|||7701234567",
        "dem:ReceivableAmount|31.12.2024|" + vector + "|RUB|0|1500",
        "dem:ReceivableDueDate|31.12.2024|" + vector + "|||2025-03-05",
        "dem:ReceivableAmount|31.12.2024|dem:CounterpartyAxis=НП|USD|0|700"}},
  };
  for (const TDemoForm& form : forms) {
    SCOPED_TRACE(form.Model);
    Open(form);
    // The grid's own report period is not set: the periods come from the
    // runtime's values.
    ASSERT_EQ(grid->GetDefaultPeriod(), "01.01.2000");
    for (const TDemoCell& c : form.Cells) Cell(c.Col, c.Row).SetText(c.Text);
    if (form.ItemRow != 0) Cell(3, form.ItemRow + 1).SetUnit(MapCurrencyMember("mem-int:Valyuta_840UsdDollarSshaMember"));

    SaveCells(form.Model);

    TMemoryStream answer;
    ASSERT_TRUE(server->GetXbrl(answer, form.Model, nullptr, place));
    answer.SetPosition(0);
    TInstance back;
    back.LoadFromStream(answer, 0);

    // Each filled value cell finds its one fact again; the others nothing.
    std::vector<std::string> found;
    TReadVersion version(back);
    grid->IterateCells(TRect{1, 1, grid->GetMaxCol(), grid->GetMaxRow()},
                       [&](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) {
                         if (cell.GetConcept().empty()) return;
                         TFactsList list;
                         cell.FindFacts(list, version.Number(), nullptr, false, back);
                         const std::string text = cell.GetText();
                         const bool filled = !text.empty() && text != "-";
                         // The open-axis cells of the two items each find both.
                         const bool open = cell.ScenarioCount() > 0;
                         if (!filled && !open) {
                           EXPECT_EQ(list.Count(), 0) << cell.GetConcept();
                         }
                         for (int i = 0; i < list.Count(); ++i) found.push_back(FactLine(back, *list.GetItem(i)));
                       },
                       nullptr);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<std::string> expected = form.Facts;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
  }
}

TEST_F(CellFactsRuntimeTest, APageGoesThroughTheRuntimeAndComesBackFactForFact) {
  const TDemoForm form{"RCV", "rcv.xmlm", 0, {}, {}};
  // The page as saved, sent up, fetched again into an instance and laid
  // out into a hidden grid of the same form.
  const auto sendAndFetch = [&](TXBRLRepGrid& page, TInstance& back) {
    TInstance written;
    ASSERT_TRUE(page.SaveFacts(written, false));
    PutInstance(form.Model, written);
    FetchInstance(form.Model, back);
    EXPECT_EQ(FactRecords(back), FactRecords(written));
  };

  Open(form);
  Cell(1, 5).SetText("ООО Вектор");
  Cell(2, 5).SetText("7701234567");
  Cell(3, 5).SetText("1500");
  Cell(4, 5).SetText("05.03.2025");
  grid->RowAxis().ExecuteItemCommand(5, TXBRLAxis::icAddAfter);
  Cell(1, 6).SetText("ООО Альфа");
  Cell(3, 6).SetText("700");
  Cell(3, 7).SetText("2200");
  const std::string page = ValueTexts(*grid);

  TInstance first;
  sendAndFetch(*grid, first);
  Open(form);
  ASSERT_TRUE(grid->LoadFacts(first, false));
  // Items in the order they were saved, not the runtime's nor the names'.
  EXPECT_EQ(ValueTexts(*grid), page);

  // Edited: an amount changed, an item added; what comes back is what the
  // page holds.
  Cell(3, 6).SetText("800");
  grid->RowAxis().ExecuteItemCommand(6, TXBRLAxis::icAddAfter);
  Cell(1, 7).SetText("ООО Бета");
  Cell(3, 7).SetText("100");
  TInstance second;
  sendAndFetch(*grid, second);
  const std::string edited = ValueTexts(*grid);
  Open(form);
  ASSERT_TRUE(grid->LoadFacts(second, false));
  EXPECT_EQ(ValueTexts(*grid), edited);
  EXPECT_NE(edited.find("ООО Бета;;100;"), std::string::npos) << edited;
}

}  // namespace
}  // namespace tarq
