// Report cells and their areas: attributes read through the area, clones of
// one template cell sharing it, the fact key, disabled cells, the aspect
// values the designer edits, the copy-on-write style, and the open-axis
// source test.
#include <gtest/gtest.h>

#include "platform/streams.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

using RepRangeTest = RepGridTest;

TEST_F(RepRangeTest, ACellMadeInTheDesignerHasTheDesignersDictionaryMap) {
  grid->SetSize(TPoint{3, 3});
  auto* cell = dynamic_cast<TXBRLARange*>(grid->RangeForRect(TRect{2, 2, 2, 2}));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->GetDictMap(), "@");
  EXPECT_EQ(cell->Area, cell);
  cell->GetRepStyle()->SetItemType(itText);
  TMemoryStream stream;
  grid->SaveFragment(stream, TRect{1, 1, 3, 3}, false);
  const std::string saved(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  EXPECT_NE(saved.find("dict_map=\"@\""), std::string::npos) << saved;
}

TEST_F(RepRangeTest, ClonesShareTheirTemplateCellsArea) {
  Load("rcv.xmlm");
  grid->SetWorkMode(wmWork);
  grid->DuplicateRows(6, 5, 5, 0);
  TXBRLRepRange& original = Cell(3, 5);
  TXBRLRepRange& clone = Cell(3, 6);
  ASSERT_NE(&original, &clone);
  ASSERT_EQ(original.Area, clone.Area);
  auto* area = static_cast<TXBRLARange*>(original.Area);
  EXPECT_EQ(area->RefCount, 2);
  EXPECT_EQ(clone.GetConcept(), "dem:ReceivableAmount");

  // What is said of the look or the dictionary of one clone holds for all;
  // what the fact is cannot be changed on a clone.
  clone.SetList("L2");
  clone.SetFormula("F1");
  EXPECT_EQ(original.GetList(), "L2");
  EXPECT_EQ(original.GetFormula(), "F1");
  clone.SetConcept("dem:Other");
  clone.SetPeriod("@pye");
  clone.SetScenarioValue("dem:CounterpartyAxis", "x");
  EXPECT_EQ(original.GetConcept(), "dem:ReceivableAmount");
  EXPECT_EQ(original.GetPeriod(), "@date");
  EXPECT_EQ(original.GetScenarioValue("dem:CounterpartyAxis"), "*");

  // Values are the cells' own.
  clone.SetText("10");
  EXPECT_EQ(original.GetText(), "");

  // Freeing one cell leaves the area to the other.
  grid->DeleteRows(6, 6);
  EXPECT_EQ(area->RefCount, 1);
  EXPECT_EQ(Cell(3, 5).GetConcept(), "dem:ReceivableAmount");
}

TEST_F(RepRangeTest, AnAreaBackInTheRowsOutlivesItsRowForItsClones) {
  Load("rcv.xmlm");
  grid->SetWorkMode(wmWork);
  Cell(3, 5).SetText("7");
  // Undo puts the cell back as the form reads it: an area in the rows.
  grid->Undo();
  auto* area = dynamic_cast<TXBRLARange*>(&Cell(3, 5));
  ASSERT_NE(area, nullptr);
  grid->DuplicateRows(6, 5, 5, 0);
  ASSERT_EQ(Cell(3, 6).Area, area);
  grid->DeleteRows(5, 5);
  TXBRLRepRange& clone = Cell(3, 5);
  EXPECT_EQ(clone.Area, area);
  EXPECT_EQ(area->RefCount, 1);
  EXPECT_EQ(clone.GetConcept(), "dem:ReceivableAmount");
  for (TFastRangeBase* base : grid->GetRow(5).Ranges) EXPECT_NE(base, area);
  clone.SetText("8");
  EXPECT_EQ(clone.GetText(), "8");
}

TEST_F(RepRangeTest, TheFactKeyIgnoresEntryOrderAndDefaultMembers) {
  grid->SetSize(TPoint{2, 2});
  grid->dimDefaults.Add("d3=total");
  auto make = [&](int col, std::initializer_list<const char*> entries) -> TXBRLRepRange& {
    auto* cell = dynamic_cast<TXBRLRepRange*>(grid->RangeForRect(TRect{col, 1, col, 1}));
    cell->SetConcept("c1");
    cell->SetPeriod("p");
    for (const char* entry : entries) cell->AddScenario(entry);
    return *cell;
  };
  TXBRLRepRange& a = make(1, {"d2=m2", "d1=m1", "d3=total"});
  TXBRLRepRange& b = make(2, {"d1=m1", "d2=m2"});
  EXPECT_EQ(a.GetFactKey(), "c1#p#d1#m1#d2#m2");
  EXPECT_EQ(b.GetFactKey(), a.GetFactKey());
  // A design edit of what the key is made of makes a new key.
  b.SetScenarioValue("d3", "m3");
  EXPECT_EQ(b.GetFactKey(), "c1#p#d1#m1#d2#m2#d3#m3");
  b.SetConcept("c2");
  EXPECT_EQ(b.GetFactKey(), "c2#p#d1#m1#d2#m2#d3#m3");
}

TEST_F(RepRangeTest, ADisabledCellReadsAsACaptionOfX) {
  Load("bal.xmlm");
  grid->SetWorkMode(wmWork);
  TXBRLRepRange& cell = Cell(3, 7);
  cell.SetText("5");
  cell.SetDisabled(true);
  EXPECT_TRUE(cell.GetDisabled());
  EXPECT_TRUE(grid->DisabledCells.FindNode("dem:FixedAssets#@date"));
  EXPECT_EQ(cell.ItemType(), itNone);
  EXPECT_EQ(cell.GetText(), "x");
  EXPECT_EQ(cell.GetDisplayText(), "x");
  EXPECT_FALSE(grid->CanEditCell(TPoint{3, 7}));
  cell.SetDisabled(false);
  EXPECT_EQ(cell.GetText(), "5");
}

TEST_F(RepRangeTest, AspectModesEditTheirAttribute) {
  Load("rcv.xmlm");
  TXBRLRepRange& amount = Cell(3, 5);
  const struct {
    TXBRLRepWorkMode mode;
    const char* before;
    const char* set;
  } cases[] = {
      {wmConcepts, "dem:ReceivableAmount", "dem:Paid"},
      {wmPeriods, "@date", "@pye"},
      {wmUnits, "RUB", "USD"},
      {wmDecimals, "0", "2"},
      {wmScenario, "*", "dem:Member"},
  };
  grid->SetWorkModeAspect("dem:CounterpartyAxis");
  for (const auto& c : cases) {
    grid->SetWorkMode(c.mode);
    EXPECT_EQ(amount.GetAspectValue(), c.before) << c.mode;
    amount.SetAspectValue(c.set);
    EXPECT_EQ(amount.GetAspectValue(), c.set) << c.mode;
  }
  EXPECT_EQ(amount.GetConcept(), "dem:Paid");
  EXPECT_EQ(amount.StyleUnit(), "USD");
  EXPECT_EQ(amount.Decimals(), 2);
  // The unit went to a style of its own; the other amounts keep theirs.
  EXPECT_EQ(Cell(3, 6).StyleUnit(), "RUB");
  grid->SetWorkMode(wmTaxis);
  EXPECT_EQ(Cell(1, 5).GetAspectValue(), "1");
  EXPECT_EQ(amount.GetAspectValue(), "");
  amount.SetAspectValue("1");
  EXPECT_EQ(amount.GetTaxisValue("dem:CounterpartyAxis"), "1");
}

TEST_F(RepRangeTest, AChangedLookIsLoggedAndSharedAgain) {
  Load("bal.xmlm");
  TXBRLRepRange& a = Cell(3, 7);
  TXBRLRepRange& b = Cell(3, 8);
  const int styles = grid->GetStyles().Count();
  a.GetRepStyle()->SetUnit("USD");
  EXPECT_TRUE(grid->CanUndo());
  EXPECT_EQ(grid->GetStyles().Count(), styles + 1);
  // The same change elsewhere finds the look already listed.
  b.GetRepStyle()->SetUnit("USD");
  EXPECT_EQ(grid->GetStyles().Count(), styles + 1);
  EXPECT_EQ(a.StyleUnit(), "USD");
  grid->Undo();
  EXPECT_EQ(Cell(3, 8).StyleUnit(), "RUB");
}

TEST_F(RepRangeTest, OpenAxisSourceCellsAreFactsOfTheDefaultPeriod) {
  Load("rcv.xmlm");
  grid->SetWorkMode(wmWork);
  // The sentinel default period answers no and caches nothing.
  EXPECT_FALSE(Cell(2, 5).IsTaxisSourceCell());
  EXPECT_EQ(Cell(2, 5).Flags & (TXBRLRepRange::kSourceYes | TXBRLRepRange::kSourceNo), 0);
  grid->SetDefaultPeriod("31.12.2024");
  EXPECT_TRUE(Cell(2, 5).IsTaxisSourceCell());   // text fact, axis from the row
  EXPECT_FALSE(Cell(3, 5).IsTaxisSourceCell());  // has a unit
  EXPECT_FALSE(Cell(1, 5).IsTaxisSourceCell());  // no concept
  // Cached in the area: the clone knows at once.
  grid->DuplicateRows(6, 5, 5, 0);
  EXPECT_TRUE(Cell(2, 6).IsTaxisSourceCell());
}

}  // namespace
}  // namespace tarq
