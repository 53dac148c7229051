// A page's settings applied to a freshly loaded form and collected again:
// every key comes back as it went in, what each one does to the grid, and
// the lines that are not written or fall back to their defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repgrid/taxisprops.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

std::vector<std::string> Lines(const TStringList& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

TStringList ListOf(const std::vector<std::string>& lines) {
  TStringList list;
  for (const std::string& line : lines) list.Add(line);
  return list;
}

class FormSettingsTest : public RepGridTest {
 protected:
  void SetUp() override {
    RepGridTest::SetUp();
    grid->LoadFromXMLFile(RepGridTestData() + "plainview.xmlm");
    Prepare();
  }
  // As an owner prepares a form: the caption as loaded, an A4 page.
  void Prepare() {
    grid->LoadedRole = grid->GetXbrlRole();
    grid->SetPageWidth(680);
    grid->SetPageHeight(1047);
  }
  std::vector<std::string> Collected() {
    TStringList list;
    grid->CollectFormSettings(list);
    return Lines(list);
  }
  // The widths every column with a node id writes, in the form's order.
  static std::vector<std::string> Widths(int item = 180) {
    return {"colWidths#c_grp=90", "colWidths#c_sub=110", "colWidths#c_item=" + std::to_string(item),
            "colWidths#c_code=50", "colWidths#c_sum=120"};
  }
};

TEST_F(FormSettingsTest, AFreshFormWritesOnlyItsColumnWidths) { EXPECT_EQ(Collected(), Widths()); }

TEST_F(FormSettingsTest, EveryKeyComesBackAsItWentIn) {
  std::vector<std::string> lines{
      "correctFormulas=1",
      "disableRecalcTaxisOnLoad=1",
      "calculateTimes=5",
      "reportCaption=Имущество<br/>организации",
      "pageWidth=1047",
      "pageHeight=680",
      "dontPrintEmptyRows=1",
      "printScaleFactor=75",
      "onlyFilledLines=1",
      "colHidden#c_code=1",
      "colRepeated#c_grp=1",
      "rowPosition#5=4",
      "rowPosition#4=5",
      "rowPrefix#120=120а",
      "rowHidden#r_mach=1",
      "rowForceCalculate#130=1",
  };
  for (const std::string& width : Widths(200)) lines.push_back(width);
  for (const char* line : {
           "disabledFormulas#1=dem:NonCurrentAssets#31.12.2024",
           "defaultFormulas#dem:Machines&eq;1=DEM_MACH_B",
           "userFormulas#dem:X#dem:Axis&eq;dem:M=dem:X = 1",
           "formulaTexts#dem:X#dem:Axis&eq;dem:M=Первая строка\\r\\nВторая строка",
           "taxis#dem:CounterpartyAxis#source=3",
           "taxis#dem:CounterpartyAxis#axis=Y",
           "taxis#dem:CounterpartyAxis#visible=0",
           "taxis#dem:CounterpartyAxis#importEx=1",
           "taxis#dem:CounterpartyAxis#setsUnit=1",
           "taxis#dem:CounterpartyAxis#concepts=dem:CounterpartyTaxId,dem:ReceivableAmount",
           "decimals#dem:Machines=3",
           "caption#rid5#c_sum=Сумма за год",
           "disabled_dem:Assets&eq;x=1",
       })
    lines.push_back(line);

  grid->ApplyFormSettings(ListOf(lines));

  EXPECT_TRUE(grid->CorrectFormulas);
  EXPECT_FALSE(grid->RecalcTaxisOnLoad);
  EXPECT_EQ(grid->CalculateTimes, 5);
  EXPECT_EQ(grid->GetXbrlRole(), "Имущество\r\nорганизации");
  EXPECT_EQ(Cell(1, 1).GetText(), "Имущество\r\nорганизации");
  EXPECT_TRUE(grid->IsLandscape());
  EXPECT_EQ(grid->GetPrintScale(), 75);
  EXPECT_TRUE(grid->DontPrintEmptyRows);
  EXPECT_TRUE(grid->OnlyFilledLines);
  EXPECT_FALSE(grid->IsColVisible(4));
  EXPECT_TRUE(grid->RepCol(1)->Repeated);
  // Rows 4 and 5 changed places; the caption over both still covers rows 4 to 6.
  EXPECT_EQ(grid->RepRow(4)->Prefix, "120");
  EXPECT_EQ(grid->RepRow(5)->Prefix, "110");
  EXPECT_EQ(Cell(2, 4).Rect.Bottom, 6);
  EXPECT_EQ(Cell(3, 4).GetText(), "Машины");
  EXPECT_EQ(grid->RepRow(4)->DisplayPrefix(), "120а");
  EXPECT_EQ(grid->GetRowVisibility(4), "0");
  EXPECT_TRUE(grid->RepRow(6)->ForceCalculate);
  EXPECT_EQ(grid->GetColWidth(3), 200);
  EXPECT_EQ(grid->DisabledFormulas.Count(), 1);
  EXPECT_EQ(grid->DefaultFormulas.GetValue("dem:Machines=1"), "DEM_MACH_B");
  const THashNode* user = grid->UserFormulas.FindNode("dem:X#dem:Axis=dem:M");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->GetValue(), "dem:X = 1");
  ASSERT_TRUE(user->HasStrings());
  EXPECT_EQ(const_cast<THashNode*>(user)->GetStrings()->Count(), 2);
  ASSERT_EQ(grid->taxisProps.Count(), 1);
  TTaxisProp& prop = grid->taxisProps.Items(0);
  EXPECT_EQ(prop.Source, tsAutoConcepts);
  EXPECT_EQ(prop.Axis, 'Y');
  EXPECT_FALSE(prop.Visible);
  EXPECT_TRUE(prop.Print);
  EXPECT_TRUE(prop.ImportEx);
  EXPECT_TRUE(prop.setsUnit);
  EXPECT_EQ(prop.Concepts.Count(), 2);
  EXPECT_EQ(grid->ConceptDecimals.GetValue("dem:Machines"), "3");
  EXPECT_EQ(grid->Captions.Values("rid5#c_sum"), "Сумма за год");
  EXPECT_NE(grid->DisabledCells.FindNode("dem:Assets=x"), nullptr);

  EXPECT_EQ(Collected(), lines);
}

TEST_F(FormSettingsTest, LinesThatAreNotWrittenOrFallBack) {
  struct TCase {
    std::vector<std::string> applied;
    std::vector<std::string> collected;
  };
  const TCase cases[] = {
      // Narrow widths become 10, a width of 0 leaves the column as it is.
      {{"colWidths#c_item=5", "colWidths#c_sum=0"},
       {"colWidths#c_grp=90", "colWidths#c_sub=110", "colWidths#c_item=10", "colWidths#c_code=50",
        "colWidths#c_sum=120"}},
      // Numbers that are none take the defaults, which are not written.
      {{"pageWidth=wide", "pageHeight=", "printScaleFactor=x", "calculateTimes=many"}, Widths()},
      // A property whose only difference is importEx is not written.
      {{"taxis#dem:A#axis=X", "taxis#dem:A#importEx=1"}, Widths()},
      // The same caption as loaded is not written.
      {{"reportCaption=Структура имущества"}, Widths()},
      // Positions that are no permutation leave the form's order.
      {{"rowPosition#3=4", "rowPosition#4=4"}, Widths()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.applied.front());
    grid->LoadFromXMLFile(RepGridTestData() + "plainview.xmlm");
    Prepare();
    grid->ApplyFormSettings(ListOf(c.applied));
    EXPECT_EQ(Collected(), c.collected);
    EXPECT_EQ(grid->GetPageWidth(), 680);
    EXPECT_EQ(grid->GetPageHeight(), 1047);
  }
}

TEST_F(FormSettingsTest, PlainViewAndItsWidthsComeBack) {
  grid->SetWorkMode(wmWork);
  grid->ApplyFormSettings(ListOf({"plainView=1"}));
  EXPECT_TRUE(grid->PlainView);
  // The first caption column is wide in the plain view; its normal width is
  // what colWidths keeps, and the folded columns are not hidden by the user.
  EXPECT_EQ(Collected(), (std::vector<std::string>{"plainView=1", "colWidthFull#c_grp=380", "colWidths#c_grp=90",
                                                   "colWidths#c_sub=110", "colWidths#c_item=180", "colWidths#c_code=50",
                                                   "colWidths#c_sum=120"}));
}

TEST_F(FormSettingsTest, CollectingTakesTheHeaderAndFooterOut) {
  grid->SetWorkMode(wmWork);
  grid->HeaderFooterFolder = RepGridTestData();
  grid->ApplyFormSettings(ListOf({"customHeader=signature.xmlm", "customFooter=signature.xmlm"}));
  const int rows = grid->GetMaxRow();
  EXPECT_EQ(rows, 7);  // disabled: names only
  grid->SetHeaderFooterEnabled(true);
  EXPECT_EQ(grid->GetMaxRow(), rows + 4);
  TStringList list;
  list.Add("customHeader=old.xmlm");
  grid->CollectFormSettings(list);
  EXPECT_EQ(list.Values("customHeader"), "signature.xmlm");
  EXPECT_EQ(list.Values("customFooter"), "signature.xmlm");
  EXPECT_EQ(list.Count(), 2 + 5);
  EXPECT_EQ(grid->GetMaxRow(), rows);
}

}  // namespace
}  // namespace tarq
