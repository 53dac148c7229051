// Imports on the real lock server while another user's program holds a
// model: the text, workbook and XML roads of the import runner pass over
// the model he holds, write nothing into it, leave his lock his and say so
// in the log; once he lets it go the same import stores it and keeps no
// lock. An editing window of this program with unsaved changes of the
// model holds it as he does; one without changes follows the import.
#include <algorithm>
#include <fstream>

#include "app/import/dataimport.h"
#include "app/import/importmapping.h"
#include "app/import/xmlimporttemplates.h"
#include "editor/editform.h"
#include "grid/screencanvas.h"
#include "repgrid/reprange.h"
#include "repgrid/repgrid.h"
#include "tests/app/importlogview.h"
#include "tests/app/workbookfiles.h"
#include "tests/editor/democells.h"
#include "tests/editor/reportlocksenv.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

using Lines = std::vector<std::string>;
using test::kFirstAmountRow;
using test::kValueCol;

class ImportLocksEndToEnd : public test::ReportLocksEnvironment {
 protected:
  void SetUp() override {
    // Hidden grids measure their rows' texts.
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    test::ReportLocksEnvironment::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    runner_ = std::make_unique<TdataImportFrm>(EditorReportForms());
    test::StartImportRunner(*runner_, view_);
  }
  void TearDown() override {
    test::EndImportRunner(runner_);
    test::ReportLocksEnvironment::TearDown();
    SetScreenCanvasMaker(nullptr);
  }

  // The lines the source's run logged.
  Lines Run(const TImportTask& task) {
    view_.Logged.clear();
    TStringList lines;
    lines.Add(task.Line());
    RunDataImport(*runner_, lines);
    return view_.Logged;
  }
  static bool Has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  std::string StoredBalance() {
    TXBRLRepGrid grid;
    EditorReportForms()->PrepareModelGrid(grid, "BAL", false, false);
    EditorReportForms()->LoadModelData(grid);
    TXBRLRepRange* cell = grid.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true);
    return cell != nullptr ? cell->GetText() : "<no cell>";
  }

  // The balance's template for the XML import and a data file for it.
  TImportTask XmlBalance() {
    TXMLImportOptionsPlace(Structure())
        .WriteStorage(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<options>"
            "<model id=\"BAL\"><form id=\"balance\"><table id=\"assets\">"
            "<line source=\"FA\" id=\"010\"/><col source=\"now\" id=\"3\"/></table></form></model>"
            "</options>");
    const std::string data = folders_ / "balance.xml";
    std::ofstream(data, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?><report><form id=\"balance\"><table id=\"assets\">"
           "<line id=\"FA\"><col id=\"now\">1500</col></line></table></form></report>";
    return {data, "model", "", "", "", "", "import", ""};
  }

  test::TLoggedView view_;
  std::unique_ptr<TdataImportFrm> runner_;
};

TEST_F(ImportLocksEndToEnd, EveryImportPassesOverAModelAnotherUserHolds) {
  {
    TXBRLRepGrid balance;
    EditorReportForms()->PrepareModelGrid(balance, "BAL", false, false);
    EditorReportForms()->LoadModelData(balance);
    balance.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText("5001");
    ASSERT_TRUE(EditorReportForms()->SaveModelData(balance, true));
  }
  const std::string text = std::string(TARQ_TEST_DATA) + "/../../demo/import/bal.txt";
  const TImportTask textTask{text, "model", "BAL", "win1251", "tab", "", "import", ""};
  const TImportTask workbookTask{testing::WorkbookFile("import.xlsx"), "page", "", "", "", "space", "import", "true"};
  const TImportTask xmlTask = XmlBalance();

  auto bob = testing::TLockServerProcess::NewClient();
  ASSERT_TRUE(bob->Lock("$BAL", "pc2/bob", place_));
  for (const TImportTask& task : {textTask, workbookTask, xmlTask}) {
    SCOPED_TRACE(task.Path);
    const Lines logged = Run(task);
    EXPECT_TRUE(Has(logged, "\tBAL используется pc2/bob")) << ::testing::PrintToString(logged);
    EXPECT_TRUE(Has(logged, std::string(kModelNotLoaded) + "BAL")) << ::testing::PrintToString(logged);
    EXPECT_FALSE(Has(logged, "\tсохраняем данные модели BAL"));
    EXPECT_EQ(StoredBalance(), "5001");
  }
  TStringList locks;
  ASSERT_TRUE(bob->GetLocks(locks, place_));
  EXPECT_EQ(locks.Values("$BAL"), "pc2/bob") << locks.Text();

  // Once he lets it go, the import stores the model and lets its lock go.
  ASSERT_TRUE(bob->Unlock("$BAL", place_));
  const Lines logged = Run(xmlTask);
  EXPECT_TRUE(Has(logged, "Загрузка данных в модель BAL завершена")) << ::testing::PrintToString(logged);
  EXPECT_EQ(StoredBalance(), "1500");
  ASSERT_TRUE(bob->GetLocks(locks, place_));
  EXPECT_EQ(locks.IndexOfName("$BAL"), -1) << locks.Text();
}

// A model this program holds already (its editing window) is written by
// the import, and its lock stays held.
TEST_F(ImportLocksEndToEnd, AModelThisProgramHoldsIsImportedAndStaysHeld) {
  TStringList refused;
  ASSERT_TRUE(Proxy()->Lock("$BAL", &refused));
  ASSERT_EQ(refused.Count(), 0);
  const Lines logged = Run(XmlBalance());
  EXPECT_TRUE(Has(logged, "Загрузка данных в модель BAL завершена")) << ::testing::PrintToString(logged);
  EXPECT_EQ(StoredBalance(), "1500");
  TStringList locks;
  ASSERT_TRUE(client_->GetLocks(locks, place_));
  EXPECT_EQ(locks.Values("$BAL"), Structure().GetOwnerName()) << locks.Text();
}

class ImportIntoOpenWindowEndToEnd : public ImportLocksEndToEnd {
 protected:
  void SetUp() override {
    oldFactory_ = InstallHiddenReportParts();
    ImportLocksEndToEnd::SetUp();
  }
  void TearDown() override {
    if (EditorReportForms() != nullptr) EditorReportForms()->FreeParts();
    ImportLocksEndToEnd::TearDown();
    SetReportPartFactory(oldFactory_);
  }

  static std::string Text(TXBRLRepGrid& page, int row) { return ReportLocksEnvironment::Text(page, kValueCol, row); }

  TReportPartFactory oldFactory_;
};

TEST_F(ImportIntoOpenWindowEndToEnd, AModelWithUnsavedChangesInAWindowIsPassedOverByEveryImport) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  ASSERT_EQ(page.modelId, "BAL");
  page.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText("4444");
  ASSERT_TRUE(part->Modified());
  const std::string text = std::string(TARQ_TEST_DATA) + "/../../demo/import/bal.txt";
  const TImportTask textTask{text, "model", "BAL", "win1251", "tab", "", "import", ""};
  const TImportTask workbookTask{testing::WorkbookFile("import.xlsx"), "page", "", "", "", "space", "import", "true"};
  const std::string held = "\tBAL используется окном \"" + part->Caption() +
                           "\" этой программы с несохраненными изменениями";
  for (const TImportTask& task : {textTask, workbookTask, XmlBalance()}) {
    SCOPED_TRACE(task.Path);
    const Lines logged = Run(task);
    EXPECT_TRUE(Has(logged, held)) << ::testing::PrintToString(logged);
    EXPECT_TRUE(Has(logged, std::string(kModelNotLoaded) + "BAL")) << ::testing::PrintToString(logged);
    EXPECT_NE(StoredBalance(), "1500");
  }
  // The window's changes are its own to save.
  EXPECT_EQ(Text(page, kFirstAmountRow), "4444");
  messages_.clear();
  EXPECT_TRUE(part->Save());
  EXPECT_EQ(messages_, Lines{});
  EXPECT_EQ(StoredBalance(), "4444");
  // Saved, the window holds nothing an import could lose.
  const Lines logged = Run(XmlBalance());
  EXPECT_TRUE(Has(logged, "Загрузка данных в модель BAL завершена")) << ::testing::PrintToString(logged);
  EXPECT_EQ(StoredBalance(), "1500");
}

TEST_F(ImportIntoOpenWindowEndToEnd, AnOpenPageWithoutChangesIsLoadedAnewAfterAnImport) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  ASSERT_NE(Text(page, kFirstAmountRow), "1500");
  const Lines logged = Run(XmlBalance());
  EXPECT_TRUE(Has(logged, "Загрузка данных в модель BAL завершена")) << ::testing::PrintToString(logged);
  // The main window's round, every second, until the locks' refresh saw it.
  EXPECT_TRUE(RefreshUntil([&] { return Text(page, kFirstAmountRow) == "1500"; }));
  EXPECT_NE(part->StatusText().find(kPageReloaded), std::string::npos) << part->StatusText();
  EXPECT_FALSE(part->Modified());
}

}  // namespace
}  // namespace tarq
