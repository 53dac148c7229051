// Open-axis recalculation: key values made from running numbers, chosen
// concepts and formulas (through the runtime library of this build), the
// passes that touch only the rows or columns that changed, the units a
// currency key gives its item, and key rows and columns hidden and kept
// out of print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "repgrid/reprange.h"
#include "repgrid/taxisprops.h"
#include "runtime/runtimelib.h"
#include "tests/repgrid/demogrid.h"
#include "tests/runtime/clientfolders.h"
#include "tests/runtime/realruntime.h"

namespace tarq {
namespace {

// Row axis A: a key and three text concepts of the report date (its
// sources) and an amount. Row axis K: a currency key over a money cell, a
// count in "pure" and a text. Row axis E: a key alone. Column axis C: a key
// in the title row over one source cell.
constexpr const char* kRecalcForm =
    "<fastgrid from_col=\"1\" to_col=\"6\" from_row=\"1\" to_row=\"6\" xmlns:t=\"http://t\">\r\n"
    "<styles>\r\n<style id=\"1\" itype=\"1\"/>\r\n<style id=\"2\" itype=\"2\" unit=\"RUB\"/>\r\n"
    "<style id=\"3\" itype=\"6\"/>\r\n<style id=\"4\" itype=\"2\" unit=\"pure\"/>\r\n</styles>\r\n"
    "<cols>\r\n<col id=\"6\" prefix=\"6\" aspect_1=\"C\"/>\r\n</cols>\r\n"
    "<rows>\r\n<row id=\"2\" prefix=\"010\" aspect_1=\"A\"/>\r\n<row id=\"4\" prefix=\"020\" aspect_1=\"K\"/>\r\n"
    "<row id=\"5\" prefix=\"030\" aspect_1=\"E\"/>\r\n</rows>\r\n"
    "<cells>\r\n<cell row=\"1\" col=\"1\">Title</cell>\r\n"
    "<cell row=\"1\" col=\"6\" style=\"1\" taxis_1=\"C\"/>\r\n"
    "<cell row=\"2\" col=\"1\" style=\"1\" taxis_1=\"A\"/>\r\n"
    "<cell row=\"2\" col=\"2\" style=\"1\" concept=\"t:Name\" period=\"@date\" scenario_1=\"A=*\"/>\r\n"
    "<cell row=\"2\" col=\"3\" style=\"1\" concept=\"t:Code\" period=\"@date\" scenario_1=\"A=*\"/>\r\n"
    "<cell row=\"2\" col=\"4\" style=\"1\" concept=\"t:Note\" period=\"@date\" scenario_1=\"A=*\"/>\r\n"
    "<cell row=\"2\" col=\"5\" style=\"2\" concept=\"t:Amount\" period=\"@date\" scenario_1=\"A=*\"/>\r\n"
    "<cell row=\"3\" col=\"1\">Between</cell>\r\n"
    "<cell row=\"4\" col=\"1\" style=\"3\" list=\"CUR\" taxis_1=\"K\"/>\r\n"
    "<cell row=\"4\" col=\"2\" style=\"2\" concept=\"t:Cash\" period=\"@date\" scenario_1=\"K=*\"/>\r\n"
    "<cell row=\"4\" col=\"3\" style=\"4\" concept=\"t:Count\" period=\"@date\" scenario_1=\"K=*\"/>\r\n"
    "<cell row=\"4\" col=\"4\" style=\"1\" concept=\"t:Remark\" period=\"@date\" scenario_1=\"K=*\"/>\r\n"
    "<cell row=\"5\" col=\"2\" style=\"1\" taxis_1=\"E\"/>\r\n"
    "<cell row=\"6\" col=\"1\">Project</cell>\r\n"
    "<cell row=\"6\" col=\"6\" style=\"1\" concept=\"t:Project\" period=\"@date\" scenario_1=\"C=*\"/>\r\n"
    "</cells>\r\n</fastgrid>\r\n";

class TaxisRecalcTest : public RepGridTest {
 protected:
  void SetUp() override {
    RepGridTest::SetUp();
    grid->LoadFromXMLString(kRecalcForm);
    grid->SetDefaultPeriod("31.12.2024");
    grid->SetWorkMode(wmWork);
  }
  TTaxisProp& Prop(const char* taxis, char axis, TTaxisSource source) {
    TTaxisProp& prop = grid->taxisProps.Add();
    prop.Taxis = taxis;
    prop.Axis = axis;
    prop.Source = source;
    return prop;
  }
  void RecalculateAll() { grid->taxisProps.Recalculate(*grid, 1, 1, 0, 0); }
};

TEST_F(TaxisRecalcTest, ChosenConceptsJoinTheirTextsWithHashes) {
  TTaxisProp& prop = Prop("A", 'Y', tsAutoConcepts);
  for (const char* c : {"t:Name", "t:Code", "t:Note"}) prop.Concepts.Add(c);
  struct TCase {
    std::vector<const char*> texts;
    const char* key;
  };
  for (const TCase& c : std::vector<TCase>{{{"", "A", ""}, "A#"},
                                           {{"A", "", "B"}, "A##B"},
                                           {{"", "", ""}, ""},
                                           {{"X", "Y", "Z"}, "X#Y#Z"}}) {
    for (int i = 0; i < 3; ++i) Cell(2 + i, 2).SetText(c.texts[static_cast<size_t>(i)]);
    RecalculateAll();
    EXPECT_EQ(Cell(1, 2).GetText(), c.key);
    EXPECT_EQ(Cell(1, 2).StoredText(), c.key);
    EXPECT_EQ(Cell(1, 2).ItemType(), itGeneratedId);
  }
  // A concept left out of the choice adds nothing.
  prop.Concepts.Clear();
  prop.Concepts.Add("t:Code");
  RecalculateAll();
  EXPECT_EQ(Cell(1, 2).GetText(), "Y");
}

TEST_F(TaxisRecalcTest, KeyCellsTakeTheTypeOfTheirSource) {
  TTaxisProp& prop = Prop("A", 'Y', tsString);
  RecalculateAll();
  EXPECT_EQ(Cell(1, 2).ItemType(), itText);
  prop.Source = tsDefault;
  RecalculateAll();
  EXPECT_EQ(Cell(1, 2).ItemType(), itDictButton);
  // A formula axis with no runtime loaded says so rather than crash.
  prop.Source = tsAutoFormula;
  prop.Formula = "[t:Name]";
  if (!RuntimeLib().CreateTaxisParser) {
    EXPECT_THROW(RecalculateAll(), Exception);
  }
}

TEST_F(TaxisRecalcTest, RunningNumbersFollowItemCommands) {
  Prop("A", 'Y', tsAutoNumber);
  Prop("C", 'X', tsAutoNumber);
  RecalculateAll();
  EXPECT_EQ(Cell(1, 2).GetText(), grid->RowAxis().ItemPrefix(2));
  EXPECT_FALSE(Cell(1, 2).GetText().empty());
  EXPECT_EQ(Cell(6, 1).GetText(), grid->ColAxis().ItemPrefix(6));

  // Added items are numbered by the command itself, in both directions.
  ASSERT_EQ(grid->RowAxis().ExecuteItemCommand(2, TXBRLAxis::icAddAfter), 1);
  EXPECT_EQ(Cell(1, 3).GetText(), grid->RowAxis().ItemPrefix(3));
  EXPECT_NE(Cell(1, 3).GetText(), Cell(1, 2).GetText());
  ASSERT_EQ(grid->ColAxis().ExecuteItemCommand(6, TXBRLAxis::icAddAfter), 1);
  EXPECT_EQ(Cell(7, 1).GetText(), grid->ColAxis().ItemPrefix(7));
  EXPECT_NE(Cell(7, 1).GetText(), Cell(6, 1).GetText());

  // Moving the new item first renumbers both keys.
  ASSERT_EQ(grid->RowAxis().ExecuteItemCommand(3, TXBRLAxis::icMoveFirst), 0);
  EXPECT_EQ(Cell(1, 2).GetText(), grid->RowAxis().ItemPrefix(2));
  EXPECT_EQ(Cell(1, 3).GetText(), grid->RowAxis().ItemPrefix(3));
}

TEST_F(TaxisRecalcTest, AnEditedSourceCellRecalculatesOnlyItsOwnItem) {
  TTaxisProp& prop = Prop("A", 'Y', tsAutoConcepts);
  prop.Concepts.Add("t:Name");
  Prop("K", 'Y', tsString);
  RecalculateAll();
  ASSERT_EQ(grid->RowAxis().ExecuteItemCommand(2, TXBRLAxis::icAddAfter), 1);
  ASSERT_EQ(Cell(1, 5).ItemType(), itText);

  // The key of the first item is made stale behind the recalculation's
  // back; an edit in the second item leaves it so.
  Cell(2, 2).TFastRange::SetText("first");
  Cell(2, 3).SetText("second");
  EXPECT_EQ(Cell(1, 3).GetText(), "second");
  EXPECT_EQ(Cell(1, 2).GetText(), "");

  // The typed axis is set only by a whole pass.
  Cell(1, 5).GetRepStyle()->SetItemType(itDictButton);
  Cell(4, 5).SetText("remark");
  EXPECT_EQ(Cell(1, 5).ItemType(), itDictButton);
  RecalculateAll();
  EXPECT_EQ(Cell(1, 5).ItemType(), itText);
  EXPECT_EQ(Cell(1, 2).GetText(), "first");

  // Nothing is recalculated while the grid is filled in bulk.
  {
    TXBRLRepGrid::TLoadingGuard loading(*grid);
    Cell(2, 3).SetText("third");
    RecalculateAll();
    EXPECT_EQ(Cell(1, 3).GetText(), "second");
  }
}

TEST_F(TaxisRecalcTest, ACurrencyKeyGivesItsItemsMoneyCellsTheirUnit) {
  TTaxisProp& prop = Prop("K", 'Y', tsDefault);
  prop.setsUnit = true;
  Cell(1, 4).TFastRange::SetText(kUsd);
  RecalculateAll();
  EXPECT_EQ(Cell(2, 4).CellUnit(), "USD");
  EXPECT_EQ(Cell(3, 4).CellUnit(), "pure");
  EXPECT_EQ(Cell(4, 4).CellUnit(), "");
  // The amount of another axis's item keeps its own.
  EXPECT_EQ(Cell(5, 2).CellUnit(), "RUB");

  // A value that names no currency leaves the units as they are.
  Cell(1, 4).TFastRange::SetText("no currency");
  RecalculateAll();
  EXPECT_EQ(Cell(2, 4).CellUnit(), "USD");
}

TEST_F(TaxisRecalcTest, WholePassesShowAndPrintKeyRowsAndColumns) {
  TTaxisProp& rows = Prop("A", 'Y', tsString);
  rows.Visible = false;
  rows.Print = false;
  Prop("E", 'Y', tsString).Visible = false;
  Prop("C", 'X', tsString).Visible = false;
  RecalculateAll();
  // The key column of an item row with concepts goes, that of a row of a
  // key alone stays.
  EXPECT_FALSE(grid->RepCol(1)->IsShown());
  EXPECT_FALSE(grid->RepCol(1)->Shown);
  EXPECT_EQ(grid->RepCol(2)->VisibleText, "1");
  EXPECT_EQ(grid->RepRow(1)->VisibleText, "0");

  // An edit keeps the print flags; only the next whole pass gives them.
  Prop("K", 'Y', tsAutoNumber);
  Cell(4, 4).SetText("remark");
  EXPECT_FALSE(grid->RepCol(1)->Shown);
  rows.Visible = true;
  rows.Print = true;
  RecalculateAll();
  EXPECT_TRUE(grid->RepCol(1)->IsShown());
  // A pass over part of the grid leaves visibility alone.
  rows.Visible = false;
  grid->taxisProps.Recalculate(*grid, 2, 0, 2, 0);
  EXPECT_TRUE(grid->RepCol(1)->IsShown());
}

// Formulas through the taxis parser of the runtime library of this build,
// loaded the way the program loads it.
class TaxisFormulaTest : public TaxisRecalcTest {
 protected:
  void SetUp() override {
    TaxisRecalcTest::SetUp();
    if (testing::RealRuntimeLibrary().empty()) GTEST_SKIP() << "this build has no runtime library";
    ASSERT_EQ(testing::LoadRealRuntimeFrom(folders / "program"), "");
  }
  void TearDown() override {
    if (!testing::RealRuntimeLibrary().empty()) UnloadRuntime();
    TaxisRecalcTest::TearDown();
  }
  testing::TClientFolders folders;
};

TEST_F(TaxisFormulaTest, FormulasOfTheSourceCellsMakeTheKey) {
  TTaxisProp& prop = Prop("A", 'Y', tsAutoFormula);
  prop.Formula = "concat([t:Name], '/', [t:Code])";
  Cell(2, 2).SetText("Вектор");
  Cell(3, 2).SetText("77");
  RecalculateAll();
  EXPECT_EQ(Cell(1, 2).GetText(), "Вектор/77");
  EXPECT_EQ(Cell(1, 2).ItemType(), itGeneratedId);
  // An edit of a source cell evaluates the formula again.
  Cell(3, 2).SetText("78");
  EXPECT_EQ(Cell(1, 2).GetText(), "Вектор/78");

  // The dialog of the properties writes a source cell's concept as "@"
  // and the concept.
  prop.Formula = "if(@t:Code = '78', 'yes', 'no')";
  RecalculateAll();
  EXPECT_EQ(Cell(1, 2).GetText(), "yes");
}

TEST_F(TaxisFormulaTest, ARefusedFormulaRaisesTheRuntimesMessage) {
  TTaxisProp& prop = Prop("A", 'Y', tsAutoFormula);
  prop.Formula = "concat([t:Name]";
  try {
    RecalculateAll();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Ошибка в формуле"), std::string::npos) << e.what();
  }
  // The cells changed before the failure keep what they got.
  EXPECT_EQ(Cell(1, 2).ItemType(), itGeneratedId);
}

}  // namespace
}  // namespace tarq
