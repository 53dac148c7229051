// The register check's windows end to end: counterparties stored through
// the real runtime, a register service on loopback, the protocol window
// with its grid, and a correction that lands in the stored facts.
#include "app/services/qt/registercheckview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/fact.h"
#include "core/showfile.h"
#include "grid/fastgrid.h"
#include "grid/qt/qtscreencanvas.h"
#include "grid/range.h"
#include "tests/app/egrulservice.h"
#include "tests/app/qt/modalwindow.h"
#include "tests/app/shellfixture.h"
#include "tests/core/launcherspy.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {
namespace {

using namespace testing;

// Builds an instance with contexts P1 and P2 on the counterparty axis at 2025-03-31, each holding
// a tax id and a legal form. The _addInfo values tie the facts to BAL rows 010.1 and 010.2,
// columns 3 and 4. StoredName finds the facts by these keys.
std::string Counterparties() {
  const std::string entity =
      R"(<xbrli:entity><xbrli:identifier scheme="http://www.cbr.ru">)" + std::string(kOgrn) +
      "</xbrli:identifier></xbrli:entity>";
  auto context = [&](const char* id, const char* member) {
    return std::string("<xbrli:context id=\"") + id + "\">" + entity +
           "<xbrli:period><xbrli:instant>2025-03-31</xbrli:instant></xbrli:period>"
           R"(<xbrli:scenario><xbrldi:explicitMember dimension="dem:CounterpartyAxis">)" +
           member + "</xbrldi:explicitMember></xbrli:scenario></xbrli:context>";
  };
  return R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" )"
         R"(xmlns:xbrldi="http://xbrl.org/2006/xbrldi" xmlns:dem="http://www.tarq.example/xbrl/demo">)" +
         context("P1", "dem:P1") + context("P2", "dem:P2") +
         R"(<dem:CounterpartyTaxId contextRef="P1" _addInfo="BAL:010.1:3">7701000001</dem:CounterpartyTaxId>)"
         R"(<dem:LegalForm contextRef="P1" _addInfo="BAL:010.1:4">ООО "Ромашка"</dem:LegalForm>)"
         R"(<dem:CounterpartyTaxId contextRef="P2" _addInfo="BAL:010.2:3">7701000002</dem:CounterpartyTaxId>)"
         R"(<dem:LegalForm contextRef="P2" _addInfo="BAL:010.2:4">ООО Лютик</dem:LegalForm>)"
         "</xbrli:xbrl>";
}

class RegisterCheckViewTest : public ShellEndToEnd {
 protected:
  void SetUp() override {
    ShellEndToEnd::SetUp();
    // Nothing is set up when the base fixture skipped the test or already failed fatally.
    if (IsSkipped() || HasFatalFailure()) return;
    // The counterparties are stored through the runtime for the quarter under test, so the check
    // reads them as saved data.
    Put(local_, kQuarter, Counterparties(), "bob");
    TXmlDocument document = Structure().Document();
    // The conceptEditor element links the tax id concept to the "egrul" editor and its map. The
    // check window looks up counterparties through this element of the structure's document.
    TXmlNode editor = document.CreateElement("conceptEditor");
    editor.SetAttribute("concept", "dem:CounterpartyTaxId");
    editor.SetAttribute("editor", "egrul");
    editor.SetAttribute("map", "@;dem:LegalForm");
    document.DocumentElement().AppendChild(editor);
    // The service starts before any window is given its Url.
    service_.Start();
    // The protocol grid measures its rows on the screen.
    InstallQtScreenCanvas();
  }

  // The stored name of a counterparty, by its cell (the runtime names the
  // contexts itself).
  std::string StoredName(const std::string& modelKey) {
    TFactsList facts(true);
    EXPECT_TRUE(Proxy()->GetFacts(&facts, "dem:LegalForm", nullptr, nullptr, nullptr, true));
    for (int i = 0; i < facts.Count(); ++i)
      if (facts.GetItem(i)->ModelKey == modelKey) return facts.GetItem(i)->GetValue();
    return "<none>";
  }

  TEgrulService service_;
};

// What xlrd, an independent reader of .xls files, finds in the workbook:
// its sheets and the text of every cell that has one.
std::string WorkbookCells(const std::string& fileName) {
  // The script prints each sheet's name, then one line per row with the stripped cell texts joined
  // by "|". The 2>&1 puts Python's errors into the output, so they show up in the failure message.
  const std::string command =
      "PYTHONIOENCODING=utf-8 /usr/bin/python3 -c 'import sys, xlrd\n"
      "book = xlrd.open_workbook(sys.argv[1])\n"
      "for sheet in book.sheets():\n"
      "    print(sheet.name)\n"
      "    for r in range(sheet.nrows):\n"
      "        print(\"|\".join(str(sheet.cell_value(r, c)).strip() for c in range(sheet.ncols)))\n' "
      "'" + fileName + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  // Without a pipe the marker string comes back, and the expectations fail while showing it.
  if (pipe == nullptr) return "<no python3>";
  std::string printed;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) printed.append(buffer, n);
  ::pclose(pipe);
  return printed;
}

TEST_F(RegisterCheckViewTest, FindingsShownAndCorrectedInTheStoredData) {
  // The name that the correction is expected to replace.
  const std::string before = StoredName("BAL:010.2:4");
  ASSERT_EQ(before, "ООО Лютик");
  TtestEgrulFrm window(Structure());
  window.Execute(service_.Url());
  EXPECT_TRUE(window.BitBtn1->isEnabled());
  EXPECT_FALSE(window.WaitPanel->isVisible());
  // Only the page whose counterparties are stored is offered.
  TVXMLTreeList& tree = window.Tree->Model();
  // Only BAL holds stored counterparties, so it is the single page offered.
  ASSERT_EQ(tree.TopLevelCount(), 1);
  EXPECT_EQ(window.Model()->Tree.SelectNodes("//page").size(), 1u);
  EXPECT_EQ(window.Model()->Tree.SelectSingleNode("//page").GetAttribute("key"), "BAL");
  QTest::mouseClick(window.btnSelectAll, Qt::LeftButton);
  EXPECT_EQ(tree.TopLevel(0)->CheckState(), TVCheckState::Checked);
  // Events are processed so the screenshot shows the layout after the wait panel hides.
  QCoreApplication::processEvents();  // the layout without the wait panel
  SaveScreen(window, "egrul_check");

  // The protocol opens modally once the service has answered.
  bool shown = false;
  // The protocol opens modally inside the BitBtn1 click, so a timer firing in that nested loop is
  // the only way to reach it. shown keeps the checks from running twice while the correction's own
  // dialogs run their loops.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* frm = dynamic_cast<TtestEgrulProtocolFrm*>(QApplication::activeModalWidget());
    if (frm == nullptr || shown) return;
    shown = true;
    poll.stop();
    EXPECT_EQ(frm->windowTitle(), QStringLiteral("Результаты проверки по ЕГРЮЛ"));
    TFastGrid& grid = frm->Grid();
    // There are 7 columns and 4 rows: title, finding heading, column headers, and one finding for
    // row 010.2. Row 010.1 agrees with the service, so it gives no finding.
    EXPECT_EQ(grid.GetMaxCol(), 7);
    ASSERT_EQ(grid.GetMaxRow(), 4);
    EXPECT_EQ(grid.ObtainCellRange(1, 1)->GetText(), "Протокол проверки по ЕГРЮЛ");
    EXPECT_EQ(grid.ObtainCellRange(1, 2)->GetText(), "Наименование не соответствует ЕГРЮЛ");
    EXPECT_EQ(grid.ObtainCellRange(7, 3)->GetText(), "Значение в ЕГРЮЛ");
    EXPECT_EQ(grid.ObtainCellRange(2, 4)->GetText(), "010.2");
    EXPECT_EQ(grid.ObtainCellRange(6, 4)->GetText(), "ООО Лютик");
    EXPECT_EQ(grid.ObtainCellRange(7, 4)->GetText(), "ООО \"ЛЮТИК-2\"");
    EXPECT_TRUE(frm->btnCorrect->isEnabled());
    SaveScreen(*frm, "egrul_protocol");

    // Saved for Excel and Word, each file handed to the desktop.
    std::vector<std::vector<std::string>> launched;
    // The launcher is swapped so each saved file is recorded instead of opened, and the old one is
    // restored right after.
    const TProgramLauncher oldLauncher =
        SetProgramLauncher(testing::ImmediateLauncher([&](const std::vector<std::string>& argv) {
          launched.push_back(argv);
          return true;
        }));
    QTest::mouseClick(frm->BtnExcel, Qt::LeftButton);
    QTest::mouseClick(frm->btnWord, Qt::LeftButton);
    SetProgramLauncher(oldLauncher);
    ASSERT_EQ(launched.size(), 2u);
    // The last argument handed to the launcher is the saved file's path.
    const std::string workbook = launched[0].back();
    EXPECT_EQ(workbook.substr(workbook.size() - 4), ".xls");
    const std::string cells = WorkbookCells(workbook);
    // rfind with position 0 returning 0 means the output starts with this prefix.
    EXPECT_EQ(cells.rfind("protocol\nПротокол проверки по ЕГРЮЛ|", 0), 0u) << cells;
    EXPECT_NE(cells.find("|010.2|"), std::string::npos) << cells;
    EXPECT_NE(cells.find("|ООО Лютик|ООО \"ЛЮТИК-2\""), std::string::npos) << cells;
    const std::string document = launched[1].back();
    EXPECT_EQ(document.substr(document.size() - 4), ".doc");
    const std::string html = FileText(document);
    EXPECT_NE(html.find("Протокол проверки по ЕГРЮЛ"), std::string::npos) << html;
    EXPECT_NE(html.find("ЛЮТИК-2"), std::string::npos) << html;
    EXPECT_EQ(messages_, std::vector<std::string>{});
    // Action 0 takes every value from the register. Action 2 is disabled because no address
    // finding exists.
    QAction* all = frm->CorrectMenu->actions().at(0);
    EXPECT_EQ(all->text(), QStringLiteral("Взять все из ЕГРЮЛ"));
    EXPECT_FALSE(frm->CorrectMenu->actions().at(2)->isEnabled());  // no address finding
    all->trigger();
    // Accepting the protocol ends the modal loop, and with it the BitBtn1 click.
    frm->accept();
  });
  poll.start(20);
  QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
  poll.stop();
  EXPECT_TRUE(shown);
  // The correction first asks for confirmation and then reports that it is done.
  EXPECT_EQ(messages_, (std::vector<std::string>{
                           "Вопрос|Данные из ЕГРЮЛ заменят данные в отчете.\r\nПродолжить ?",
                           "Сообщение|Исправления выполнены"}));
  EXPECT_EQ(StoredName("BAL:010.2:4"), "ООО \"ЛЮТИК-2\"");
  EXPECT_EQ(StoredName("BAL:010.1:4"), "ООО \"Ромашка\"");
  // One query is made per tax id, each with the report date.
  EXPECT_EQ(service_.Queries(), (std::vector<std::string>{"31.03.2025|7701000001",
                                                          "31.03.2025|7701000002"}));

  // Checked again, the corrected data has no findings.
  messages_.clear();
  // btnSelectAll toggles, so it is clicked a second time when the first click left the page
  // unticked.
  QTest::mouseClick(window.btnSelectAll, Qt::LeftButton);
  if (tree.TopLevel(0)->CheckState() != TVCheckState::Checked)
    QTest::mouseClick(window.btnSelectAll, Qt::LeftButton);
  QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
  // After the correction the names agree, and the check reports no errors.
  EXPECT_EQ(messages_, std::vector<std::string>{"Информация|Ошибок не обнаружено"});
  window.close();
}

}  // namespace
}  // namespace tarq
