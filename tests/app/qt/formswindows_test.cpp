// The export and print windows end to end on the offscreen platform: the
// demo forms filled by the real runtime, exported through the window's
// controls, and printed to a PDF file that poppler reads back.
#include "app/output/qt/formswindows.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QtTest/QTest>

#include <filesystem>

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "grid/qt/qtscreencanvas.h"
#include "printing/qt/pageoutput.h"
#include "tests/app/formsenv.h"
#include "tests/app/sheetsread.h"
#include "tests/app/qt/modalwindow.h"
#include "tests/app/qt/printedpages.h"
#include "tests/xmls/treeclicks.h"
#include "xmls/xmltreelist.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {
namespace {

using Lines = std::vector<std::string>;
using testing::PageFiles;
using testing::PdfInfo;
using testing::PdfPageText;
using testing::PrintToPdf;

// The last line of a text that holds more than blanks.
std::string LastLine(const std::string& text) {
  std::string last;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    line.erase(0, line.find_first_not_of(" \f\t"));
    line.erase(line.find_last_not_of(" \f\t\r") + 1);
    if (!line.empty()) last = line;
  }
  return last;
}

// A click on the box or round button itself, which a wide button's middle
// may miss.
void ClickButton(QWidget* button) {
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

class FormsWindowsTest : public test::FormsEnvironment {
 protected:
  void SetUp() override {
    FormsEnvironment::SetUp();
    if (!Ready()) return;
    InstallQtScreenCanvas();
  }
};

TEST_F(FormsWindowsTest, ThePrintWindowPrintsTheCheckedFormsToPdfWithTheirHeaders) {
  const std::string pages = folders_ / "pages";
  TprintXBRLWindow window(*configuration_, Services(), nullptr, pages);
  window.Prepare();
  window.show();
  EXPECT_FALSE(window.cbRound1000->isEnabled());
  ClickButton(window.cbAll);
  window.cbHeaders->setChecked(true);
  window.eStartNumber->setValue(5);
  testing::SaveScreen(window, "print-forms");
  QTest::mouseClick(window.BitBtn1, Qt::LeftButton);

  using Task = TprintXBRLForm::TTask;
  const auto tasks = [&] {
    Lines lines;
    for (const Task& task : window.Model().Tasks())
      lines.push_back(task.Name + " " + std::to_string(task.Kind) + (task.NewPage ? " new" : ""));
    return lines;
  };
  // The statements' form has no form file of its own: its pages alone.
  // The header set in the configuration's defaults opens the balance
  // sheet's page.
  EXPECT_EQ(tasks(), (Lines{"title.xmlm 1 new", "BAL 0", "PNL 0 new", "RCV 0 new"}));
  TFastPages& producer = window.Model().Printing().Pages();
  producer.Run();
  EXPECT_EQ(producer.FatalError(), "");

  const std::vector<std::string> files = PageFiles(pages);
  const std::string pdf = folders_ / "forms.pdf";
  PrintToPdf(files, pdf);
  const QString info = PdfInfo(pdf);
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+" + QString::number(files.size()) + "\\n")))
      << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")))
      << info.toStdString();
  std::vector<std::string> texts;
  for (size_t page = 1; page <= files.size(); ++page) texts.push_back(PdfPageText(pdf, static_cast<int>(page)));
  ASSERT_GE(texts.size(), 2u);
  // The header and its model share the first page, numbered from 5.
  const std::string& first = texts.front();
  EXPECT_NE(first.find("Титульный лист отчетности"), std::string::npos) << first;
  EXPECT_NE(first.find("ООО Ромашка"), std::string::npos) << first;
  EXPECT_LT(first.find("Титульный лист отчетности"), first.find("Бухгалтерский баланс"));
  std::string all;
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(LastLine(texts[i]), std::to_string(5 + i)) << texts[i];
    all += texts[i];
  }
  // The income statement starts a page of its own; the debtors, without
  // data, are left out.
  size_t results = 0;
  while (results < texts.size() && texts[results].find("Отчет о финансовых результатах") == std::string::npos)
    ++results;
  ASSERT_LT(results, texts.size()) << all;
  EXPECT_GT(results, 0u);
  EXPECT_NE(texts[results].find("987"), std::string::npos) << texts[results];
  EXPECT_EQ(all.find("Расшифровка дебиторской задолженности"), std::string::npos);

  // A user who removed the header has none; empty sections are printed too.
  std::filesystem::create_directories(std::filesystem::path(configuration_->GetUserSettingsFileName()).parent_path());
  test::WriteFile(configuration_->GetUserSettingsFileName(), "[BAL]\r\ncustomHeader=<deleted>\r\n");
  window.cbPrintEmpty->setChecked(true);
  QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
  EXPECT_EQ(tasks(), (Lines{"BAL 0 new", "PNL 0 new", "RCV 0 new"}));
  producer.Run();
  EXPECT_EQ(producer.FatalError(), "");
  const std::string again = folders_ / "again.pdf";
  PrintToPdf(PageFiles(pages), again);
  const std::string firstAgain = PdfPageText(again, 1);
  EXPECT_EQ(firstAgain.find("Титульный лист отчетности"), std::string::npos) << firstAgain;
  EXPECT_NE(firstAgain.find("Бухгалтерский баланс"), std::string::npos) << firstAgain;
  const std::string lastAgain = PdfPageText(again, static_cast<int>(PageFiles(pages).size()));
  EXPECT_NE(lastAgain.find("Расшифровка дебиторской задолженности"), std::string::npos) << lastAgain;
  window.close();
}

TEST_F(FormsWindowsTest, TheExportWindowWritesAWorkbookSetAndKeepsItsOptions) {
  const std::string out = folders_ / "out";
  std::filesystem::create_directories(out);
  {
    TexportWindow window(*configuration_, Services());
    window.Prepare();
    window.show();
    // A single document takes no folder.
    EXPECT_TRUE(window.rbSingleFile->isChecked());
    EXPECT_FALSE(window.eDestDir->isEnabled());
    EXPECT_FALSE(window.cbRound1000->isEnabled());
    ClickButton(window.rbFileSetExcel);
    EXPECT_TRUE(window.eDestDir->isEnabled());
    window.eDestDir->setText(QString::fromStdString(out));
    window.cbRubThousands->setChecked(true);
    EXPECT_TRUE(window.cbRound1000->isEnabled());
    ClickButton(window.cbAll);
    window.Tree->expandAll();
    testing::SaveScreen(window, "export-forms");
    QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(window.Model().Written(),
              Lines{out + "/Годовая бухгалтерская отчетность_Бухгалтерская отчетность.xls"});
    EXPECT_TRUE(std::filesystem::exists(window.Model().Written().front()));
    EXPECT_EQ(window.Progress->value(), 2);
    window.accept();
  }
  // The next window opens as this one was left.
  TexportWindow next(*configuration_, Services());
  next.Prepare();
  EXPECT_TRUE(next.rbFileSetExcel->isChecked());
  EXPECT_EQ(next.eDestDir->text().toStdString(), out);
  EXPECT_TRUE(next.cbRubThousands->isChecked());
  EXPECT_TRUE(next.cbRound1000->isEnabled());
}

// The balance sheet ticked on its own under its form, the natural way to
// print just the balance: it is printed, the rest of the form is not. With
// nothing ticked the user is told, and no empty preview opens.
TEST_F(FormsWindowsTest, ThePrintWindowPrintsAPageTickedOnItsOwnAndSaysWhenNothingIsTicked) {
  const std::string pages = folders_ / "pages";
  TprintXBRLWindow window(*configuration_, Services(), nullptr, pages);
  window.Prepare();
  window.show();
  TVXMLTreeList& tree = window.Tree->Model();
  QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
  EXPECT_EQ(messages_, Lines{"Информация|Не выбрано ни одной формы"});
  EXPECT_TRUE(window.Model().Tasks().empty());
  EXPECT_FALSE(window.Model().Printing().Pages().Running());

  messages_.clear();
  test::ClickCheckBox(window.Tree, test::NodeOf(tree, "BAL"));
  EXPECT_EQ(test::NodeOf(tree, "FIN")->CheckState(), TVCheckState::Mixed);
  testing::SaveScreen(window, "print-forms-page");
  QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  ASSERT_EQ(window.Model().Tasks().size(), 1u);
  EXPECT_EQ(window.Model().Tasks()[0].Name, "BAL");
  TFastPages& producer = window.Model().Printing().Pages();
  producer.Run();
  EXPECT_EQ(producer.FatalError(), "");
  const std::vector<std::string> files = PageFiles(pages);
  ASSERT_FALSE(files.empty());
  const std::string pdf = folders_ / "balance.pdf";
  PrintToPdf(files, pdf);
  std::string all;
  for (size_t page = 1; page <= files.size(); ++page) all += PdfPageText(pdf, static_cast<int>(page));
  EXPECT_NE(all.find("Бухгалтерский баланс"), std::string::npos) << all;
  EXPECT_NE(all.find("1 500 400"), std::string::npos) << all;
  EXPECT_EQ(all.find("Отчет о финансовых результатах"), std::string::npos) << all;
  window.close();
}

// The same page ticked on its own in the export: its sheet is written and
// read back by xlrd; with nothing ticked no "Операция выполнена" for an
// empty folder.
TEST_F(FormsWindowsTest, TheExportWindowExportsAPageTickedOnItsOwnAndSaysWhenNothingIsTicked) {
  const std::string out = folders_ / "out";
  std::filesystem::create_directories(out);
  TexportWindow window(*configuration_, Services());
  window.Prepare();
  window.show();
  ClickButton(window.rbFileSetExcel);
  window.eDestDir->setText(QString::fromStdString(out));
  QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
  EXPECT_EQ(messages_, Lines{"Информация|Не выбрано ни одной формы"});
  EXPECT_TRUE(window.Model().Written().empty());
  EXPECT_TRUE(std::filesystem::is_empty(out));

  messages_.clear();
  TVXMLTreeList& tree = window.Tree->Model();
  test::ClickCheckBox(window.Tree, test::NodeOf(tree, "BAL"));
  QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
  const std::string file = out + "/Годовая бухгалтерская отчетность_Бухгалтерская отчетность.xls";
  EXPECT_EQ(window.Model().Written(), Lines{file});
  EXPECT_EQ(messages_, Lines{"Информация|Операция выполнена. Результат записан в папку:\r\n" + out});
  const std::map<std::string, Lines> book = test::ReadWorkbook(file);
  ASSERT_EQ(book.size(), 1u);
  // Sheet names are cut to the 31 characters a workbook allows.
  EXPECT_EQ(book.begin()->first, "Бухгалтерская отчетность_Бухгал");
  EXPECT_TRUE(test::Holds(book.begin()->second, " 1500400.0")) << ::testing::PrintToString(book.begin()->second);
  window.accept();
}

}  // namespace
}  // namespace tarq
