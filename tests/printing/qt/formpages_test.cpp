#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

#include "grid/fastgrid.h"
#include "platform/exceptions.h"
#include "platform/qt/qtcanvas.h"
#include "platform/sysutils.h"
#include "printing/emf.h"
#include "printing/fastpages.h"
#include "printing/gridprinter.h"
#include "printing/qt/pageoutput.h"
#include "tests/printing/emfwalk.h"

namespace tarq {
namespace {

std::string DemoForm(const char* name) { return std::string(TARQ_TEST_DATA) + "/../../demo/forms/" + name; }

class FormPagesTest : public testing::Test {
 protected:
  void SetUp() override {
    grid_.LoadFromXMLFile(DemoForm("bal.xmlm"));
    // The page a grid has when its form names none: 180 x 277 mm.
    if (grid_.GetPageWidth() == 0) grid_.SetPageWidth(MulDiv(180, 960, 254));
    if (grid_.GetPageHeight() == 0) grid_.SetPageHeight(MulDiv(277, 960, 254));
    // A folder of each test's own: CTest runs them side by side.
    folder_ = std::string(TARQ_BINARY_DIR) + "/test-pages/form-" +
              testing::UnitTest::GetInstance()->current_test_info()->name();
    pages_ = std::make_unique<TFastPages>(folder_, measure_);
    pages_->PageNumbers = pnBottomRight;
    pages_->NumberOnFirstPage = true;
    pages_->AddComponentTask(std::make_shared<TGridPrinter>(grid_), 0, true);
    pages_->Start(1);
    pages_->Run();
    for (int page = 1; std::filesystem::exists(PageFileName(folder_, page)); ++page)
      files_.push_back(PageFileName(folder_, page));
  }

  TFastGrid grid_;
  TQtImageCanvas measure_{1, 1};
  std::string folder_;
  std::unique_ptr<TFastPages> pages_;
  std::vector<std::string> files_;
};

TEST_F(FormPagesTest, PagesAreMetafilesThatDrawTheForm) {
  ASSERT_FALSE(files_.empty());
  const std::string screens = std::string(TARQ_BINARY_DIR) + "/screens";
  std::filesystem::create_directories(screens);
  for (size_t i = 0; i < files_.size(); ++i) {
    const std::vector<uint8_t> data = ReadWholeFile(files_[i]);
    // The metafile before the page's trailer, walked record by record.
    std::vector<uint32_t> types;
    WalkEmfRecords({data.begin(), data.end() - 8}, types);
    EXPECT_NE(std::find(types.begin(), types.end(), EMR_EXTTEXTOUTW), types.end());
    const TEmfFile file(data);
    EXPECT_EQ(file.Width, MMToPageUnits(210));
    EXPECT_EQ(file.Height, MMToPageUnits(297));
    const QImage image = RenderPageFile(files_[i], 96);
    EXPECT_EQ(image.width(), MulDiv(file.Width, 96, 1200));
    // Ink somewhere inside the margins.
    bool ink = false;
    for (int y = 30; y < image.height() && !ink; y += 2)
      for (int x = 80; x < image.width() && !ink; ++x) ink = qGray(image.pixel(x, y)) < 128;
    EXPECT_TRUE(ink) << files_[i];
    EXPECT_TRUE(image.save(QString::fromStdString(screens + "/printing_bal_page" + std::to_string(i + 1) + ".png")));
  }
}

TEST_F(FormPagesTest, APdfOfThePagesHoldsTheFormsTexts) {
  ASSERT_FALSE(files_.empty());
  const std::string pdf = std::string(TARQ_BINARY_DIR) + "/test-pages/bal.pdf";
  std::filesystem::remove(pdf);
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setResolution(1200);
    printer.setPageSize(QPageSize(QPageSize::A4));
    PrintPageFiles(files_, printer);
  }
  const QString tool = QStandardPaths::findExecutable("pdftotext");
  ASSERT_FALSE(tool.isEmpty()) << "pdftotext (poppler-utils) is missing";
  QProcess process;
  process.start(tool, {QString::fromStdString(pdf), "-"});
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString text = QString::fromUtf8(process.readAllStandardOutput());
  EXPECT_TRUE(text.contains(QString::fromUtf8("Основные средства"))) << text.left(400).toStdString();

  // A faulty page is refused before anything is written.
  std::vector<uint8_t> bad{1, 0, 0, 0, 8, 0, 0, 0};
  const std::string badFile = folder_ + "/bad.emf";
  std::ofstream(badFile, std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), 8);
  const std::string refused = std::string(TARQ_BINARY_DIR) + "/test-pages/refused.pdf";
  std::filesystem::remove(refused);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(refused));
  EXPECT_THROW(PrintPageFiles({files_[0], badFile}, printer), Exception);
  EXPECT_FALSE(std::filesystem::exists(refused));
}

// The pages a grid prints into, in a folder of the test's own.
int PrintedPages(TFastGrid& grid, const std::string& name) {
  const std::string folder = std::string(TARQ_BINARY_DIR) + "/test-pages/width-" + name;
  std::filesystem::remove_all(folder);
  TQtImageCanvas measure{1, 1};
  TFastPages pages(folder, measure);
  pages.AddComponentTask(std::make_shared<TGridPrinter>(grid), 0, true);
  pages.Start(1);
  pages.Run();
  int count = 0;
  while (std::filesystem::exists(PageFileName(folder, count + 1))) ++count;
  return count;
}

TEST(DemoFormWidths, EveryDemoFormFitsTheWidthOfAPortraitA4PageAndAScaleFitsAWiderForm) {
  // The portrait page the editing window sets: 180 mm of text width.
  const int portrait = MulDiv(180, 960, 254);
  std::vector<std::string> forms;
  for (const char* folder : {"forms", "headers_footers"})
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(TARQ_TEST_DATA) + "/../../demo/" + folder))
      if (entry.path().extension() == ".xmlm") forms.push_back(entry.path().string());
  ASSERT_GE(forms.size(), 5u);
  for (const std::string& form : forms) {
    SCOPED_TRACE(form);
    TFastGrid grid;
    grid.LoadFromXMLFile(form);
    grid.SetPageWidth(portrait);
    grid.SetPageHeight(MulDiv(277, 960, 254));
    for (int row = 1; row <= grid.GetMaxRow(); ++row)
      EXPECT_EQ(grid.GetPageCols(row, 2), (TPoint{0, 0})) << "row " << row;
  }

  // The balance sheet prints as many pages as it does on a page too wide to
  // cut; 20 pixels wider, its last column would need pages of its own, until
  // the print scale of the page setup (90%) brings it back into the width.
  TFastGrid grid;
  grid.LoadFromXMLFile(std::string(TARQ_TEST_DATA) + "/../../demo/forms/bal.xmlm");
  grid.SetPageHeight(MulDiv(277, 960, 254));
  grid.SetPageWidth(4 * portrait);
  const int uncut = PrintedPages(grid, "uncut");
  grid.SetPageWidth(portrait);
  EXPECT_EQ(PrintedPages(grid, "portrait"), uncut);
  grid.SetColWidth(1, grid.GetColWidth(1) + portrait - (grid.GetColWidth(1) + grid.GetColWidth(2) +
                                                        grid.GetColWidth(3) + grid.GetColWidth(4)) + 20);
  EXPECT_EQ(grid.GetPageCols(1, 2), (TPoint{4, 4}));
  EXPECT_GT(PrintedPages(grid, "wider"), uncut);
  grid.SetPrintScale(90);
  EXPECT_EQ(grid.GetPageCols(1, 2), (TPoint{0, 0}));
  // Scaled, the page holds more rows too.
  EXPECT_LE(PrintedPages(grid, "scaled"), uncut);
}

}  // namespace
}  // namespace tarq
