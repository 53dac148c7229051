// The header and footer dialog and the open-axis identifiers dialog opened
// through their routines over demo models prepared by the registry on the
// real runtime, driven through their widgets, their results checked in the
// page's grid and, once the registry stores the page's form settings, in
// the user's settings file; and captured for a person to look at.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <chrono>
#include <thread>

#include "editor/dialogs/headerfooter.h"
#include "editor/qt/editordialogs.h"
#include "editor/dialogs/qt/headerfooterview.h"
#include "editor/dialogs/qt/taxisadjustview.h"
#include "editor/dialogs/taxisadjust.h"
#include "platform/stringlist.h"
#include "repgrid/qt/repgridwidget.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"
#include "repgrid/repcol.h"
#include "tests/editor/qtdialogs/dialogdriver.h"
#include "tests/editor/registryenv.h"
#include "tests/xmls/widgetdriver.h"

namespace tarq {
namespace {

using test::SaveScreen;

// A check box reacts to a click on its box or caption only.
void ClickCheck(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

// Each test prepares a demo model's grid through the registry, drives a settings dialog from a
// callback, and then reads the result both in the grid and in the settings file.
class SettingsDialogsWindow : public test::RegistryEnvironment {
 protected:
  // The dialog views are installed once for the suite, after the base setup, so that the edit
  // routines below open Qt views the callbacks can drive.
  static void SetUpTestSuite() {
    RegistryEnvironment::SetUpTestSuite();
    InstallEditorDialogViews();
  }

  // The lines of the model's section in the user's settings file once the
  // façade's thread has written line into it; empty when it does not.
  std::vector<std::string> StoredSection(const std::string& model, const std::string& line) {
    const std::string file = configuration_->GetUserSettingsFileName();
    std::vector<std::string> section;
    // The file is written on another thread, so it is reread on each pass: 3000 passes with 10 ms
    // sleeps wait about 30 seconds at most.
    for (int i = 0; i < 3000; ++i) {
      section.clear();
      TStringList lines;
      // A missing or half-written file fails to load; the pass then sees no lines and simply
      // retries.
      try {
        lines.LoadFromFile(file);
      } catch (const std::exception&) {
      }
      bool inside = false;
      for (int l = 0; l < lines.Count(); ++l) {
        // Each header line decides whether the following lines belong to the model: for "BAL",
        // "[BAL]" enters the section and "[RCV]" leaves it.
        if (lines[l].starts_with("[")) inside = lines[l] == "[" + model + "]";
        else if (inside && !lines[l].empty()) section.push_back(lines[l]);
      }
      if (std::find(section.begin(), section.end(), line) != section.end()) return section;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The failure is not fatal, and the last parsed section is returned, so the caller's own
    // checks still run and report what was there.
    ADD_FAILURE() << line << " was not stored in " << file;
    return section;
  }

  // The match is on a whole line, so "source=2" does not match "source=24".
  static bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  test::TQtMessageBoxes boxes_;
};

TEST_F(SettingsDialogsWindow, TheChosenHeaderAndFooterFrameThePageAndAreStoredWithItsSettings) {
  // Without a ready environment the test ends early and counts as passed.
  if (!Ready()) return;
  TXBRLRepGrid grid;
  registry_->PrepareModelGrid(grid, "BAL", true, false);
  // The row count before the dialog is kept, so the rows the header and footer add can be counted.
  const int rows = grid.GetMaxRow();
  // The callback is registered before EditHeaderFooter opens the dialog and runs once the view is
  // shown; its OK click closes the dialog so that EditHeaderFooter can return.
  WhenView<TAdjustHeaderFooterFrmView>([](TAdjustHeaderFooterFrmView* view) {
    EXPECT_EQ(view->windowTitle(), "Настройка заголовка и подвала модели");
    QStringList entries;
    for (int i = 0; i < view->headers->count(); ++i) entries << view->headers->itemText(i);
    EXPECT_EQ(entries, (QStringList{"", "signature.xmlm", "title.xmlm"}));
    EXPECT_EQ(view->headers->currentIndex(), 0);
    EXPECT_EQ(view->headerGrid->RepGrid().GetMaxRow(), 1);
    // Index 2 is title.xmlm as the header, and index 1 is signature.xmlm as the footer; the
    // preview grids follow the selection, as the next two checks show.
    view->headers->setCurrentIndex(2);
    view->footers->setCurrentIndex(1);
    EXPECT_EQ(view->headerGrid->RepGrid().RangeAt(TPoint{2, 1}, true)->GetText(), "ООО «Демо»");
    EXPECT_EQ(view->footerGrid->RepGrid().RangeAt(TPoint{1, 1}, true)->GetText(), "Руководитель");
    SaveScreen(view, "header_footer");
    Click(view->BtnOk);
  });
  EXPECT_TRUE(EditHeaderFooter(grid));
  EXPECT_EQ(grid.CustomHeaderFile, "title.xmlm");
  EXPECT_EQ(grid.CustomFooterFile, "signature.xmlm");
  // This is an assertion because the row indexes below rely on the framed page being exactly five
  // rows longer.
  ASSERT_EQ(grid.GetMaxRow(), rows + 5);
  EXPECT_EQ(grid.RepRow(1)->NodeId, "header_1");
  EXPECT_EQ(grid.RangeAt(TPoint{1, 1}, true)->GetText(), "Организация");
  EXPECT_EQ(grid.RepRow(rows + 5)->NodeId, "footer_3");

  registry_->SaveModelSettings(grid);
  // Waiting for the footer line proves the section has been written, so the header line can be
  // checked at once.
  const std::vector<std::string> stored = StoredSection("BAL", "customFooter=signature.xmlm");
  EXPECT_TRUE(Holds(stored, "customHeader=title.xmlm"));
  // The next grid prepared for the model is framed the same.
  TXBRLRepGrid next;
  // A fresh grid picks up the stored choice, so it is framed without the dialog.
  registry_->PrepareModelGrid(next, "BAL", true, false);
  EXPECT_EQ(next.GetMaxRow(), rows + 5);
  EXPECT_EQ(next.RepRow(1)->NodeId, "header_1");
}

TEST_F(SettingsDialogsWindow, NumberedIdentifiersTakeEffectAndARefusedFormulaBringsTheOldOnesBack) {
  if (!Ready()) return;
  PutDebtors(2);
  TXBRLRepGrid grid;
  registry_->PrepareModelGrid(grid, "RCV", false, false);
  registry_->LoadModelData(grid);
  // The debtors' rows: the template item and its clone.
  std::vector<int> items;
  // Only the debtors' rows carry an identifier on the row axis.
  for (int r = 1; r <= grid.GetMaxRow(); ++r)
    if (!grid.RowAxis().GetOid(r).empty()) items.push_back(r);
  ASSERT_EQ(items.size(), 2u);

  WhenView<TAdjustTaxisFormView>([](TAdjustTaxisFormView* view) {
    EXPECT_EQ(view->windowTitle(), "Идентификаторы открытых осей");
    // There is one open axis and none is selected yet, so the source radio buttons stay disabled
    // until it is chosen.
    ASSERT_EQ(view->cbTaxis->count(), 1);
    EXPECT_EQ(view->cbTaxis->currentIndex(), -1);
    EXPECT_FALSE(view->rb[0]->isEnabled());
    view->cbTaxis->setCurrentIndex(0);
    for (QRadioButton* rb : view->rb) EXPECT_TRUE(rb->isEnabled()) << rb->text().toStdString();
    EXPECT_TRUE(view->rb[0]->isChecked());
    EXPECT_FALSE(view->cbVisible->isEnabled());
    EXPECT_FALSE(view->cbImportEx->isEnabled());
    // Each radio's index is what gets stored as the source: rb[2] is saved as "source=2" below,
    // and rb[4] as "source=4" at the end.
    Click(view->rb[3]);
    ASSERT_TRUE(view->clConcepts->isVisible());
    QStringList concepts;
    for (int i = 0; i < view->clConcepts->count(); ++i) concepts << view->clConcepts->item(i)->text();
    EXPECT_EQ(concepts.size(), 2) << concepts.join("|").toStdString();
    Click(view->rb[2]);
    EXPECT_FALSE(view->clConcepts->isVisible());
    EXPECT_TRUE(view->cbVisible->isEnabled());
    // Unchecking print is stored as "print=0".
    ClickCheck(view->cbPrint);
    EXPECT_FALSE(view->cbPrint->isChecked());
    SaveScreen(view, "taxis_identifiers");
    Click(view->BitBtn1);
  });
  EXPECT_TRUE(EditTaxisProps(grid));
  for (int r : items) {
    // Each item's first cell is replaced by the row's generated prefix.
    EXPECT_EQ(grid.RangeAt(TPoint{1, r}, true)->GetText(), grid.RowAxis().ItemPrefix(r));
    EXPECT_EQ(grid.RangeAt(TPoint{1, r}, true)->ItemType(), itGeneratedId);
  }
  EXPECT_FALSE(grid.RepCol(1)->IsShown());
  registry_->SaveModelSettings(grid);
  // Every setting of the axis is stored under this prefix followed by its name.
  const std::string key = "taxis#dem:CounterpartyAxis#";
  const std::vector<std::string> stored = StoredSection("RCV", key + "print=0");
  EXPECT_TRUE(Holds(stored, key + "source=2"));
  EXPECT_TRUE(Holds(stored, key + "axis=Y"));

  // A formula the runtime refuses is reported; the numbered identifiers
  // stay in force. Corrected, it makes the identifiers.
  WhenView<TAdjustTaxisFormView>([](TAdjustTaxisFormView* view) {
    // Reopened on the same grid, the dialog shows the stored source and print choice.
    view->cbTaxis->setCurrentIndex(0);
    EXPECT_TRUE(view->rb[2]->isChecked());
    EXPECT_FALSE(view->cbPrint->isChecked());
    Click(view->rb[4]);
    ASSERT_TRUE(view->FormulaPanel->isVisible());
    ASSERT_GE(view->LConcepts->count(), 1);
    EXPECT_EQ(view->LConcepts->item(0)->text(), "dem:CounterpartyTaxId");
    view->MFormula->setFocus();
    // The cursor stays after "concat(", so the double-clicked concept is inserted there with "@"
    // in front of its name.
    test::TypeText(view->MFormula, "concat(");
    const QPoint at = view->LConcepts->visualItemRect(view->LConcepts->item(0)).center();
    QTest::mouseClick(view->LConcepts->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->LConcepts->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(view->MFormula->toPlainText(), "concat(@dem:CounterpartyTaxId");
    SaveScreen(view, "taxis_identifiers_formula");
    // The handler is set up before OK, because the unclosed call makes the runtime refuse the
    // formula and show a box; closing that box leaves the dialog open, as the next check shows.
    test::WhenModal([](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), "Ошибка в формуле");
      EXPECT_FALSE(box->text().isEmpty());
      SaveScreen(box, "taxis_formula_error");
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    Click(view->BitBtn1);
    ASSERT_TRUE(view->isVisible());
    // The missing argument and the closing parenthesis are appended at the end, after the inserted
    // concept.
    view->MFormula->moveCursor(QTextCursor::End);
    test::TypeText(view->MFormula, ", '-K')");
    Click(view->BitBtn1);
  });
  EXPECT_TRUE(EditTaxisProps(grid));
  for (int r : items) EXPECT_TRUE(grid.RangeAt(TPoint{1, r}, true)->GetText().ends_with("-K")) << r;
  // The first item's identifier is its column-2 text followed by "-K".
  EXPECT_EQ(grid.RangeAt(TPoint{1, items[0]}, true)->GetText(), grid.RangeAt(TPoint{2, items[0]}, true)->GetText() + "-K");
  registry_->SaveModelSettings(grid);
  // The formula is stored as typed, together with the new source index.
  EXPECT_TRUE(Holds(StoredSection("RCV", key + "source=4"), key + "formula=concat(@dem:CounterpartyTaxId, '-K')"));
}

}  // namespace
}  // namespace tarq
