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
#include "tests/app/qt/modalwindow.h"
#include "xmls/xmltreelist.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {
namespace {

using Lines = std::vector<std::string>;

// The text pdftotext reads from a page of file.
std::string PdfPageText(const std::string& file, int page) {
  const QString tool = QStandardPaths::findExecutable("pdftotext");
  EXPECT_FALSE(tool.isEmpty()) << "pdftotext (poppler-utils) is missing";
  QProcess process;
  process.start(tool, {"-f", QString::number(page), "-l", QString::number(page), "-layout",
                       QString::fromStdString(file), "-"});
  EXPECT_TRUE(process.waitForFinished(60000));
  return QString::fromUtf8(process.readAllStandardOutput()).toStdString();
}

QString PdfInfo(const std::string& file) {
  const QString tool = QStandardPaths::findExecutable("pdfinfo");
  EXPECT_FALSE(tool.isEmpty()) << "pdfinfo (poppler-utils) is missing";
  QProcess process;
  process.start(tool, {QString::fromStdString(file)});
  EXPECT_TRUE(process.waitForFinished(60000));
  return QString::fromUtf8(process.readAllStandardOutput());
}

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

// The page files of a printout, in page order.
std::vector<std::string> PageFiles(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".emf") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The page files printed into a PDF file, as the preview saves them.
void PrintToPdf(const std::vector<std::string>& files, const std::string& pdf) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  PrintPageFiles(files, printer);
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

}  // namespace
}  // namespace tarq
