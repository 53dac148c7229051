#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QComboBox>
#include <QListWidget>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include "grid/fastgrid.h"
#include "platform/exceptions.h"
#include "platform/qt/qtcanvas.h"
#include "platform/qt/qtuitimers.h"
#include "platform/sysutils.h"
#include "printing/fastprinting.h"
#include "printing/gridprinter.h"
#include "printing/qt/previewform.h"
#include "printing/qt/previewmodel.h"
#include "tests/printing/fakeobject.h"

namespace tarq {
namespace {

// The output of a poppler tool run on file.
QString Poppler(const char* tool, const std::string& file, QStringList args = {}) {
  const QString path = QStandardPaths::findExecutable(tool);
  EXPECT_FALSE(path.isEmpty()) << tool << " (poppler-utils) is missing";
  QProcess process;
  args << QString::fromStdString(file);
  if (std::string(tool) == "pdftotext") args << "-";
  process.start(path, args);
  EXPECT_TRUE(process.waitForFinished(60000));
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The page sizes pdfinfo gives, in points, one line for each page.
std::vector<std::pair<double, double>> PdfPageSizes(const std::string& file) {
  std::vector<std::pair<double, double>> sizes;
  for (const QString& line : Poppler("pdfinfo", file, {"-f", "1", "-l", "999"}).split('\n')) {
    if (!line.startsWith("Page") || !line.contains("size:")) continue;
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    const int at = static_cast<int>(words.indexOf("size:"));
    sizes.emplace_back(words[at + 1].toDouble(), words[at + 3].toDouble());
  }
  return sizes;
}

class PreviewTest : public testing::Test {
 protected:
  void SetUp() override {
    name_ = testing::UnitTest::GetInstance()->current_test_info()->name();
    folder_ = std::string(TARQ_BINARY_DIR) + "/test-pages/preview-" + name_;
  }
  // The demo balance sheet as the editing window prints it.
  void AddDemoForm(TFastPrinting& printing) {
    grid_.LoadFromXMLFile(std::string(TARQ_TEST_DATA) + "/../../demo/forms/bal.xmlm");
    if (grid_.GetPageWidth() == 0) grid_.SetPageWidth(MulDiv(180, 960, 254));
    if (grid_.GetPageHeight() == 0) grid_.SetPageHeight(MulDiv(277, 960, 254));
    printing.SetPageNumbers(pnBottomRight);
    printing.SetNumberOnFirstPage(true);
    printing.AddComponentTask(std::make_shared<TGridPrinter>(grid_), 1, true);
  }
  // A wide object: a landscape page.
  static void AddWidePage(TFastPrinting& printing) {
    printing.AddComponentTask(std::make_shared<TFakeObject>("Wide", std::vector<int>{500}, TPoint{1400, 1000}), 0,
                              true);
  }
  // Runs production to its end and opens the preview's model on the pages.
  TPreviewModel& Produce(TFastPrinting& printing) {
    printing.Start(1);
    printing.Pages().Run();
    model_ = std::make_unique<TPreviewModel>(&printing.Pages(), folder_, 96);
    model_->Load();
    return *model_;
  }
  std::string Output(const char* suffix) const {
    const std::string path = std::string(TARQ_BINARY_DIR) + "/test-pages/preview-" + name_ + suffix;
    std::filesystem::remove(path);
    return path;
  }

  std::string name_;
  std::string folder_;
  TFastGrid grid_;
  TQtImageCanvas measure_{1, 1};
  std::unique_ptr<TPreviewModel> model_;
};

TEST_F(PreviewTest, TheDemoFormSavedAsPdfHoldsItsPagesAndTexts) {
  TFastPrinting printing(measure_, folder_);
  AddDemoForm(printing);
  AddWidePage(printing);
  TPreviewModel& model = Produce(printing);
  const size_t pages = model.Items().size();
  ASSERT_GE(pages, 2u);
  EXPECT_EQ(model.Items().front(), "0001");

  const std::string none = Output("-none.pdf");
  EXPECT_FALSE(model.SaveToPdf(none));
  EXPECT_FALSE(std::filesystem::exists(none));

  std::vector<std::string> statuses;
  model.OnStatusChanged = [&] { statuses.push_back(model.StatusText()); };
  model.SelectAll(true);
  const std::string pdf = Output(".pdf");
  ASSERT_TRUE(model.SaveToPdf(pdf));
  EXPECT_EQ(statuses, (std::vector<std::string>{"Экспорт ..", ""}));
  EXPECT_TRUE(Poppler("pdfinfo", pdf).contains(QRegularExpression("Pages:\\s+" + QString::number(pages) + "\\n")));
  const std::vector<std::pair<double, double>> sizes = PdfPageSizes(pdf);
  ASSERT_EQ(sizes.size(), pages);
  // A4 portrait for the form, landscape for the wide page.
  EXPECT_NEAR(sizes.front().first, 595.3, 1);
  EXPECT_NEAR(sizes.front().second, 841.9, 1);
  EXPECT_NEAR(sizes.back().first, 841.9, 1);
  EXPECT_NEAR(sizes.back().second, 595.3, 1);
  const QString text = Poppler("pdftotext", pdf);
  EXPECT_TRUE(text.contains(QString::fromUtf8("Основные средства"))) << text.left(400).toStdString();
  EXPECT_TRUE(text.contains("Wide 1"));

  // The odd pages alone: every other page.
  model.SelectAll(false);
  model.SelectOdd(true);
  const std::string odd = Output("-odd.pdf");
  ASSERT_TRUE(model.SaveToPdf(odd));
  EXPECT_EQ(PdfPageSizes(odd).size(), (pages + 1) / 2);
}

TEST_F(PreviewTest, ChoosingPages) {
  TFastPrinting printing(measure_, folder_);
  auto object = std::make_shared<TFakeObject>("A", std::vector<int>(5, 1400));
  printing.AddComponentTask(object, 0, true);
  TPreviewModel& model = Produce(printing);
  const auto chosen = [&] {
    std::string marks;
    for (size_t i = 0; i < model.Items().size(); ++i) marks += model.Selected(i) ? 'x' : '.';
    return marks;
  };
  const struct {
    void (TPreviewModel::*select)(bool);
    bool on;
    const char* expected;
  } steps[] = {{&TPreviewModel::SelectOdd, true, "x.x.x"},  {&TPreviewModel::SelectEven, true, "xxxxx"},
               {&TPreviewModel::SelectOdd, false, ".x.x."}, {&TPreviewModel::SelectAll, false, "....."},
               {&TPreviewModel::SelectEven, true, ".x.x."}, {&TPreviewModel::SelectEven, false, "....."},
               {&TPreviewModel::SelectAll, true, "xxxxx"}};
  for (const auto& step : steps) {
    (model.*step.select)(step.on);
    EXPECT_EQ(chosen(), step.expected);
  }
}

TEST_F(PreviewTest, ZoomSizes) {
  TFastPrinting printing(measure_, folder_);
  printing.AddComponentTask(std::make_shared<TFakeObject>("A", std::vector<int>{700}), 0, true);
  TPreviewModel& model = Produce(printing);
  EXPECT_EQ(model.PageSize(800, 600).X, 0);  // no page shown yet
  ASSERT_TRUE(model.Tick());
  ASSERT_NE(model.Page(), nullptr);
  // A4 at 96 pixels per inch and half the page units: 1587 x 2245.
  const struct {
    TPreviewZoom zoom;
    int width, height;
  } cases[] = {{pzWholePage, MulDiv(590, 1587, 2245), 590},  // a tall page fills the height
               {pzPageWidth, 790, MulDiv(790, 2245, 1587)},
               {pz50, 793, 1122},
               {pz100, 1587, 2245},
               {pz300, 4761, 6735},
               {pz500, 7935, 11225}};
  for (const auto& c : cases) {
    model.SetZoom(c.zoom);
    const TPixelPoint size = model.PageSize(800, 600);
    EXPECT_EQ(size.X, c.width) << kPreviewZoomTexts[c.zoom];
    EXPECT_EQ(size.Y, c.height) << kPreviewZoomTexts[c.zoom];
  }
  model.SetZoom(pzWholePage);
  EXPECT_EQ(model.PageSize(300, 3000).X, 290);  // a narrow client fills its width
}

// Pages come into the list as the producer writes them; page setup empties
// the list, which fills again.
TEST_F(PreviewTest, ThePageListFollowsProduction) {
  TFastPrinting printing(measure_, folder_);
  auto object = std::make_shared<TFakeObject>("A", std::vector<int>(4, 1400));
  printing.AddComponentTask(object, 0, true);
  printing.Start(1);
  TPreviewModel model(&printing.Pages(), folder_, 96);
  model.Load();
  EXPECT_TRUE(model.Items().empty());
  EXPECT_FALSE(model.Tick());
  EXPECT_EQ(model.Page(), nullptr);
  ASSERT_TRUE(printing.Pages().Step());
  EXPECT_TRUE(model.Tick());
  EXPECT_EQ(model.Items(), (std::vector<std::string>{"0001"}));
  EXPECT_EQ(model.StatusText(), "Идет подготовка");
  EXPECT_EQ(model.Progress(), 1);
  ASSERT_NE(model.Page(), nullptr);  // shown as soon as it exists
  EXPECT_EQ(model.ItemIndex(), 0);
  EXPECT_TRUE(model.Selected(0));
  ASSERT_TRUE(printing.Pages().Step());
  model.Tick();
  EXPECT_EQ(model.Items(), (std::vector<std::string>{"0001", "0002"}));
  EXPECT_EQ(model.Progress(), 2);

  // Another page shown; page setup drops it and production restarts from
  // the new first page number with what is left to print.
  ASSERT_TRUE(model.Show(1));
  TPageSetup shown;
  ASSERT_TRUE(model.PageSetup([&](TPageSetup& setup) {
    shown = setup;
    setup.FirstPage = 7;
    return true;
  }));
  EXPECT_EQ(shown.FirstPage, 1);
  EXPECT_EQ(model.Page(), nullptr);
  EXPECT_TRUE(model.Tick());
  EXPECT_TRUE(model.Items().empty());
  printing.Pages().Run();
  model.Tick();
  EXPECT_EQ(model.Items(), (std::vector<std::string>{"0007", "0008"}));
  EXPECT_EQ(model.ItemIndex(), 0);
  EXPECT_NE(model.Page(), nullptr);
  EXPECT_EQ(model.StatusText(), "");  // production has ended
  EXPECT_EQ(model.Progress(), 0);

  // A page file that is no metafile is not shown.
  std::ofstream(folder_ + "/0009.emf", std::ios::binary) << "not a metafile";
  model.Tick();
  EXPECT_FALSE(model.Show(2));
  EXPECT_EQ(model.Page(), nullptr);
}

TEST_F(PreviewTest, PrintingAsksForSeveralPagesAndTurnsWidePages) {
  TFastPrinting printing(measure_, folder_);
  printing.AddComponentTask(std::make_shared<TFakeObject>("Tall", std::vector<int>{1400, 1400}), 0, true);
  AddWidePage(printing);
  TPreviewModel& model = Produce(printing);
  ASSERT_EQ(model.Items().size(), 3u);
  std::vector<std::string> statuses;
  model.OnStatusChanged = [&] { statuses.push_back(model.StatusText()); };
  std::vector<std::string> questions;
  bool answer = false;
  const TPreviewModel::TConfirm confirm = [&](const std::string& text, const std::string& caption) {
    questions.push_back(caption + ": " + text);
    return answer;
  };
  const auto printer = [](const std::string& file) {
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(QString::fromStdString(file));
    p->setPageSize(QPageSize(QPageSize::A4));
    return p;
  };

  // Nothing chosen: no job, the status comes and goes.
  const std::string none = Output("-none.pdf");
  EXPECT_FALSE(model.Print(*printer(none), confirm));
  EXPECT_FALSE(std::filesystem::exists(none));
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(statuses, (std::vector<std::string>{"Печать..", ""}));

  // Three pages: asked, and refused.
  model.SelectAll(true);
  const std::string refused = Output("-refused.pdf");
  EXPECT_FALSE(model.Print(*printer(refused), confirm));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Подтвердите операцию: Вы собираетесь распечатать 3 стр. Продолжить?");
  EXPECT_FALSE(std::filesystem::exists(refused));

  answer = true;
  const std::string all = Output("-all.pdf");
  EXPECT_TRUE(model.Print(*printer(all), confirm));
  // Every page on portrait paper, the wide one turned.
  const std::vector<std::pair<double, double>> sizes = PdfPageSizes(all);
  ASSERT_EQ(sizes.size(), 3u);
  for (const auto& size : sizes) EXPECT_LT(size.first, size.second);
  EXPECT_TRUE(Poppler("pdftotext", all).contains("Wide 1"));

  // One page: nothing asked.
  model.SelectAll(false);
  model.SetSelected(0, true);
  const std::string one = Output("-one.pdf");
  EXPECT_TRUE(model.Print(*printer(one), confirm));
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_EQ(PdfPageSizes(one).size(), 1u);

  // A chosen page that is no sound metafile is refused before anything is written.
  std::ofstream(folder_ + "/0004.emf", std::ios::binary) << "EMF?";
  model.Load();
  model.SelectAll(true);
  answer = true;
  const std::string faulty = Output("-faulty.pdf");
  EXPECT_THROW(model.SaveToPdf(faulty), Exception);
  EXPECT_THROW(model.Print(*printer(faulty), confirm), Exception);
  EXPECT_FALSE(std::filesystem::exists(faulty));
  EXPECT_EQ(model.StatusText(), "");
}

TEST_F(PreviewTest, AFailedPrintLeavesThePrinterOpenToThePdfChosenNext) {
  TFastPrinting printing(measure_, folder_);
  AddWidePage(printing);
  TPreviewModel& model = Produce(printing);
  model.SelectAll(true);
  const TPreviewModel::TConfirm agree = [](const std::string&, const std::string&) { return true; };
  // Where the system has no printer, Qt's printer is a PDF one without a file.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString());
  try {
    model.Print(printer, agree);
    ADD_FAILURE() << "printed with no printer";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "Нет принтера для печати. Выберите принтер или печать в файл (PDF) в настройках принтера");
  }
  EXPECT_EQ(printer.printerState(), QPrinter::Idle);
  EXPECT_EQ(model.StatusText(), "");

  // "Печать в файл (PDF)" in the printer dialog, then printing again.
  const std::string pdf = Output("-after-failure.pdf");
  printer.setPrinterName(QString());
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  EXPECT_EQ(printer.outputFileName().toStdString(), pdf);
  EXPECT_TRUE(model.Print(printer, agree));
  EXPECT_EQ(PdfPageSizes(pdf).size(), 1u);
  EXPECT_TRUE(Poppler("pdftotext", pdf).contains("Wide 1"));
}

TEST_F(PreviewTest, TheWindowShowsThePagesAsTheyCome) {
  TQtUiTimers timers;
  SetUiTimers(&timers);
  const TOpenPreviewForm before = SetOpenPreviewForm(ShowPreviewForm);
  {
    TFastPrinting printing(measure_, folder_);
    AddDemoForm(printing);
    printing.SetShowPreview(true);
    printing.Start(1);
    TPreviewForm* form = PreviewForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle().toStdString(), "Печать отчета");
    // QTest's own waiting macros report to QTest: their time-out would end
    // this test unseen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !printing.Pages().Running(); }, 30000));
    form->Timer1Timer();
    ASSERT_FALSE(form->Model().Items().empty());
    EXPECT_EQ(form->ListBox1->count(), static_cast<int>(form->Model().Items().size()));
    EXPECT_EQ(form->ListBox1->item(0)->text(), "0001");
    EXPECT_TRUE(form->ListBox1->item(0)->isSelected());
    ASSERT_NE(form->Model().Page(), nullptr);

    // Its normal bounds, which it keeps where nothing maximizes windows,
    // are the screen's work area, not its small natural size.
    ASSERT_NE(form->screen(), nullptr);
    const QRect area = form->screen()->availableGeometry();
    EXPECT_GE(form->normalGeometry().width(), area.width() - 10) << form->normalGeometry().width();
    EXPECT_GE(form->normalGeometry().height(), area.height() - 40) << form->normalGeometry().height();

    form->showNormal();
    // "По ширине" from the zoom list: the page as wide as the scroll box.
    form->resize(1200, 800);
    QTest::qWait(50);
    form->zoom->setFocus();
    QTest::keyClick(form->zoom, Qt::Key_Down);
    EXPECT_EQ(form->Model().Zoom(), pzPageWidth);
    EXPECT_TRUE(form->ViewItems[pzPageWidth]->isChecked());
    EXPECT_GT(form->img->width(), 500);

    // Choosing the even pages from the edit menu reaches the model and the list.
    form->miSelectEven->trigger();
    if (form->ListBox1->count() > 1) {
      EXPECT_TRUE(form->Model().Selected(1));
      EXPECT_TRUE(form->ListBox1->item(1)->isSelected());
    }
    // The whole page for the picture.
    form->ViewItems[pzWholePage]->trigger();
    const std::string screens = std::string(TARQ_BINARY_DIR) + "/screens";
    std::filesystem::create_directories(screens);
    EXPECT_TRUE(form->grab().save(QString::fromStdString(screens + "/preview.png")));
  }
  // The component closed its preview.
  EXPECT_EQ(PreviewForm(), nullptr);
  SetOpenPreviewForm(before);
  SetUiTimers(nullptr);
}

}  // namespace
}  // namespace tarq
