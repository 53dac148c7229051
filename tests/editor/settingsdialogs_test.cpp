// The models of the header and footer dialog and of the open-axis
// identifiers dialog on small fixtures: the lists they offer, what they
// keep across choices, and what OK and a refused formula leave in the grid.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/dialogs/headerfooter.h"
#include "editor/dialogs/taxisadjust.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"
#include "runtime/messagehook.h"
#include "tests/platform/tempdir.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

// ---- Header and footer forms ---------------------------------------------------------

// A preview grid that shows nothing: cleared, it keeps one empty cell.
bool Blank(TXBRLRepGrid& grid) {
  TXBRLRepRange* cell = grid.RangeAt(TPoint{1, 1}, true);
  return grid.GetMaxRow() == 1 && grid.GetMaxCol() == 1 && (cell == nullptr || cell->GetText().empty());
}

class HeaderFooterForm : public RepGridTest {
 protected:
  void SetUp() override {
    RepGridTest::SetUp();
    const std::string demo = DemoForm("../headers_footers/");
    for (const char* name : {"title.xmlm", "signature.xmlm"}) {
      TMemoryStream form;
      form.LoadFromFile(demo + name);
      form.SaveToFile(dir.File(name));
    }
    // Neither a form file nor a file at all.
    TMemoryStream text;
    text.SaveToFile(dir.File("notes.txt"));
    std::filesystem::create_directory(dir.File("old.xmlm"));
    Load("pnl.xmlm");
    grid->HeaderFooterFolder = dir.File("");
    grid->SetHeaderFooterEnabled(true);
    grid->SetWorkMode(wmWork);
    rows = grid->GetMaxRow();
    SetAdjustHeaderFooterRunner([this](TAdjustHeaderFooterFrm& form) { return run(form); });
  }
  void TearDown() override {
    SetAdjustHeaderFooterRunner({});
    RepGridTest::TearDown();
  }

  test::TempDir dir;
  int rows = 0;
  std::function<bool(TAdjustHeaderFooterFrm&)> run;
};

TEST_F(HeaderFooterForm, TheChosenFormsFrameThePageAndTheEmptyEntriesRemoveThem) {
  run = [](TAdjustHeaderFooterFrm& form) {
    EXPECT_EQ(form.Entries(), (std::vector<std::string>{"", "signature.xmlm", "title.xmlm"}));
    EXPECT_EQ(form.HeaderIndex(), 0);
    EXPECT_EQ(form.FooterIndex(), 0);
    EXPECT_TRUE(Blank(form.HeaderGrid()));
    form.headersChange(2);
    form.footersChange(1);
    EXPECT_EQ(form.HeaderGrid().RangeAt(TPoint{1, 1}, true)->GetText(), "Организация");
    EXPECT_EQ(form.FooterGrid().RangeAt(TPoint{1, 2}, true)->GetText(), "Главный бухгалтер");
    return true;
  };
  EXPECT_TRUE(EditHeaderFooter(*grid));
  EXPECT_EQ(grid->CustomHeaderFile, "title.xmlm");
  EXPECT_EQ(grid->CustomFooterFile, "signature.xmlm");
  ASSERT_EQ(grid->GetMaxRow(), rows + 5);
  EXPECT_EQ(grid->RepRow(1)->NodeId, "header_1");
  EXPECT_EQ(grid->RepRow(rows + 5)->NodeId, "footer_3");

  // Reopened, the page's forms are chosen; Cancel changes nothing.
  run = [](TAdjustHeaderFooterFrm& form) {
    EXPECT_EQ(form.HeaderIndex(), 2);
    EXPECT_EQ(form.FooterIndex(), 1);
    EXPECT_EQ(form.FooterGrid().GetMaxRow(), 3);
    form.headersChange(0);
    return false;
  };
  EXPECT_FALSE(EditHeaderFooter(*grid));
  EXPECT_EQ(grid->GetMaxRow(), rows + 5);

  run = [](TAdjustHeaderFooterFrm& form) {
    form.headersChange(0);
    form.footersChange(0);
    EXPECT_TRUE(Blank(form.HeaderGrid()));
    return true;
  };
  EXPECT_TRUE(EditHeaderFooter(*grid));
  EXPECT_EQ(grid->CustomHeaderFile, "");
  EXPECT_EQ(grid->CustomFooterFile, "");
  EXPECT_EQ(grid->GetMaxRow(), rows);
}

TEST_F(HeaderFooterForm, AFormNotInTheFolderIsNotChosenAndStaysOnOk) {
  grid->SetCustomFooter(DemoForm("../headers_footers/signature.xmlm"));
  ASSERT_EQ(grid->GetMaxRow(), rows + 3);
  run = [](TAdjustHeaderFooterFrm& form) {
    EXPECT_EQ(form.FooterIndex(), -1);
    EXPECT_TRUE(Blank(form.FooterGrid()));
    form.headersChange(2);
    return true;
  };
  EXPECT_TRUE(EditHeaderFooter(*grid));
  EXPECT_EQ(grid->CustomHeaderFile, "title.xmlm");
  EXPECT_EQ(grid->CustomFooterFile, DemoForm("../headers_footers/signature.xmlm"));
  EXPECT_EQ(grid->GetMaxRow(), rows + 5);

  // A chosen form that no longer reads stops the dialog before it opens.
  TMemoryStream damaged;
  damaged.WriteBuffer("<fastgrid", 9);
  damaged.SaveToFile(dir.File("title.xmlm"));
  run = [](TAdjustHeaderFooterFrm&) {
    ADD_FAILURE() << "opened";
    return false;
  };
  EXPECT_THROW(EditHeaderFooter(*grid), Exception);
  EXPECT_EQ(grid->CustomHeaderFile, "title.xmlm");
}

// ---- Open-axis identifiers -----------------------------------------------------------

// Row axis A: a key, a kind picked from the list KIND and a code (its
// sources) and an amount in RUB (no source). Row axis E: a key alone.
// Column axis C: a key in the title row over one source cell.
constexpr const char* kTaxisForm =
    "<fastgrid from_col=\"1\" to_col=\"6\" from_row=\"1\" to_row=\"5\" xmlns:t=\"http://t\">\r\n"
    "<styles>\r\n<style id=\"1\" itype=\"1\"/>\r\n<style id=\"2\" itype=\"2\" unit=\"RUB\"/>\r\n"
    "<style id=\"3\" itype=\"5\"/>\r\n</styles>\r\n"
    "<cols>\r\n<col id=\"6\" prefix=\"6\" oid=\"1\" aspect_1=\"C\"/>\r\n</cols>\r\n"
    "<rows>\r\n<row id=\"1\" hat=\"1\"/>\r\n<row id=\"2\" prefix=\"010\" oid=\"1\" aspect_1=\"A\"/>\r\n"
    "<row id=\"4\" prefix=\"030\" oid=\"1\" aspect_1=\"E\"/>\r\n</rows>\r\n"
    "<cells>\r\n<cell row=\"1\" col=\"1\">Контрагент</cell>\r\n<cell row=\"1\" col=\"2\">Вид</cell>\r\n"
    "<cell row=\"1\" col=\"3\">Код</cell>\r\n<cell row=\"1\" col=\"4\">Сумма</cell>\r\n"
    "<cell row=\"1\" col=\"6\" style=\"1\" taxis_1=\"C\"/>\r\n"
    "<cell row=\"2\" col=\"1\" style=\"1\" taxis_1=\"A\"/>\r\n"
    "<cell row=\"2\" col=\"2\" style=\"3\" list=\"KIND\" concept=\"t:Kind\" period=\"@date\" scenario_1=\"A=*\"/>\r\n"
    "<cell row=\"2\" col=\"3\" style=\"1\" concept=\"t:Code\" period=\"@date\" scenario_1=\"A=*\"/>\r\n"
    "<cell row=\"2\" col=\"4\" style=\"2\" concept=\"t:Amount\" period=\"@date\" scenario_1=\"A=*\"/>\r\n"
    "<cell row=\"3\" col=\"1\">Итого</cell>\r\n"
    "<cell row=\"4\" col=\"2\" style=\"1\" taxis_1=\"E\"/>\r\n"
    "<cell row=\"5\" col=\"1\">Проект</cell>\r\n"
    "<cell row=\"5\" col=\"6\" style=\"1\" concept=\"t:Project\" period=\"@date\" scenario_1=\"C=*\"/>\r\n"
    "</cells>\r\n<lists>\r\n<list id=\"KIND\">\r\n<item>buyer=Покупатель</item>\r\n<item>seller</item>\r\n"
    "</list>\r\n<list id=\"OTHER\">\r\n<item>x=Другое</item>\r\n</list>\r\n</lists>\r\n</fastgrid>\r\n";

class TaxisAdjustForm : public RepGridTest {
 protected:
  void SetUp() override {
    RepGridTest::SetUp();
    grid->LoadFromXMLString(kTaxisForm);
    // Without a default period no cell is an open-axis source cell.
    grid->SetDefaultPeriod("31.12.2024");
    grid->SetWorkMode(wmWork);
    oldHook = SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned) {
      boxes.push_back(caption + ": " + text);
      return kIdOk;
    });
  }
  void TearDown() override {
    SetMessageHook(oldHook);
    RepGridTest::TearDown();
  }
  // The index of the axis list's entry whose key cell names axis.
  int EntryOf(const TAdjustTaxisForm& form, const std::string& axis) {
    for (size_t i = 0; i < form.cbTaxis.size(); ++i)
      if (form.cbTaxis[i].KeyCell->GetTaxisName(0) == axis) return static_cast<int>(i);
    return -1;
  }

  TAdjustTaxisForm form;
  TMessageHook oldHook;
  std::vector<std::string> boxes;
};

TEST_F(TaxisAdjustForm, AxesAndTheirSourcesAreListedWithTheControlsTheyAllow) {
  form.Prepare(*grid);
  ASSERT_EQ(form.cbTaxis.size(), 3u);
  EXPECT_EQ(form.cbTaxis[0].Text, " Контрагент");
  EXPECT_EQ(form.cbTaxisIndex, -1);
  for (bool enabled : form.SourceEnabled) EXPECT_FALSE(enabled);
  EXPECT_FALSE(form.cbPrint.Enabled);
  EXPECT_FALSE(form.cbImportEx.Enabled);
  EXPECT_EQ(form.Source, tsDefault);

  form.cbTaxisChange(EntryOf(form, "A"));
  EXPECT_EQ(form.AxisName(), "A");
  EXPECT_EQ(form.Direction(), 'Y');
  ASSERT_EQ(form.clConcepts.size(), 2u);
  EXPECT_EQ(form.clConcepts[0].Caption, "Вид");
  EXPECT_EQ(form.clConcepts[1].Concept, "t:Code");
  ASSERT_EQ(form.LConcepts.size(), 2u);
  for (bool enabled : form.SourceEnabled) EXPECT_TRUE(enabled);
  EXPECT_TRUE(form.cbVisible.Checked);
  EXPECT_FALSE(form.cbVisible.Enabled);
  EXPECT_TRUE(form.cbPrint.Checked && form.cbPrint.Enabled && form.cbSetsUnit.Enabled);
  EXPECT_FALSE(form.cbImportEx.Enabled);

  // The formula panel's lists: the members of the chosen concept's list
  // and what a double click inserts.
  form.LConceptsChoose(0);
  EXPECT_EQ(form.LMembers, (std::vector<std::string>{"buyer", "seller"}));
  EXPECT_EQ(form.ConceptInsertion(0), "@t:Kind");
  EXPECT_EQ(form.MemberInsertion(1), "\"seller\"");
  form.LConceptsChoose(1);
  EXPECT_TRUE(form.LMembers.empty());

  // Only the numbered, concept and formula sources let the visibility be
  // chosen.
  form.SetSource(tsAutoNumber);
  EXPECT_TRUE(form.cbVisible.Enabled);
  form.cbVisible.Checked = false;
  form.SetSource(tsString);
  EXPECT_FALSE(form.cbVisible.Enabled);
  EXPECT_TRUE(form.cbVisible.Checked);

  // An axis without source cells offers neither concepts nor a formula.
  form.cbTaxisChange(EntryOf(form, "E"));
  EXPECT_FALSE(form.SourceEnabled[tsAutoConcepts]);
  EXPECT_FALSE(form.SourceEnabled[tsAutoFormula]);
  EXPECT_TRUE(form.SourceEnabled[tsAutoNumber]);

  form.cbTaxisChange(EntryOf(form, "C"));
  EXPECT_EQ(form.Direction(), 'X');
  ASSERT_EQ(form.LConcepts.size(), 1u);
  EXPECT_EQ(form.LConcepts[0].Concept, "t:Project");
}

TEST_F(TaxisAdjustForm, EditsOfEachAxisAreKeptUntilOkAndCancelDropsThem) {
  form.Prepare(*grid);
  form.cbTaxisChange(EntryOf(form, "A"));
  form.SetSource(tsAutoConcepts);
  form.clConcepts[1].Checked = true;
  form.cbPrint.Checked = false;
  form.cbTaxisChange(EntryOf(form, "E"));
  form.SetSource(tsAutoNumber);
  form.cbVisible.Checked = false;
  // Back on A: its edits are there.
  form.cbTaxisChange(EntryOf(form, "A"));
  EXPECT_EQ(form.Source, tsAutoConcepts);
  EXPECT_FALSE(form.clConcepts[0].Checked);
  EXPECT_TRUE(form.clConcepts[1].Checked);
  EXPECT_FALSE(form.cbPrint.Checked);
  // Nothing reached the grid yet: a cancelled dialog leaves it as it was.
  EXPECT_EQ(grid->taxisProps.Count(), 0);

  Cell(3, 2).SetText("77");
  ASSERT_TRUE(form.BitBtn1Click());
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(grid->taxisProps.Count(), 2);
  const TTaxisProp* a = grid->taxisProps.Find("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Axis, 'Y');
  EXPECT_EQ(a->Concepts.CommaText(), "t:Code");
  EXPECT_FALSE(a->Print);
  const TTaxisProp* e = grid->taxisProps.Find("E");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Source, tsAutoNumber);
  EXPECT_FALSE(e->Visible);
  // The open axes were recalculated: the key of A is made of its code and
  // its key column kept out of print, the key of E numbered.
  EXPECT_EQ(Cell(1, 2).GetText(), "77");
  EXPECT_FALSE(grid->RepCol(1)->IsShown());
  EXPECT_EQ(Cell(2, 4).GetText(), grid->RowAxis().ItemPrefix(4));

  // Reopened on the grid's properties.
  form.Prepare(*grid);
  form.cbTaxisChange(EntryOf(form, "E"));
  EXPECT_EQ(form.Source, tsAutoNumber);
  EXPECT_FALSE(form.cbVisible.Checked);
}

TEST_F(TaxisAdjustForm, ARefusedFormulaIsReportedAndTheOldPropertiesComeBack) {
  TTaxisProp& old = grid->taxisProps.Add();
  old.Taxis = "A";
  old.Axis = 'Y';
  old.Source = tsString;
  form.Prepare(*grid);
  form.cbTaxisChange(EntryOf(form, "A"));
  EXPECT_EQ(form.Source, tsString);
  form.SetSource(tsAutoFormula);
  // With no runtime in this process every formula is refused, as the
  // runtime refuses one that does not parse.
  form.MFormula = "concat(" + form.ConceptInsertion(1);
  EXPECT_FALSE(form.BitBtn1Click());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Ошибка в формуле: ", 0), 0u) << boxes[0];
  ASSERT_EQ(grid->taxisProps.Count(), 1);
  EXPECT_EQ(grid->taxisProps.Items(0).Source, tsString);
  // The dialog still holds the edit.
  EXPECT_EQ(form.Source, tsAutoFormula);
  EXPECT_EQ(form.MFormula, "concat(@t:Code");
}

}  // namespace
}  // namespace tarq
