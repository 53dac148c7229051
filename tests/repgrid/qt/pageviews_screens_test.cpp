// A page in its plain view as a user sees it, with a footer form below it,
// and its printed pages, where the title prints on the first page only and
// the table header is repeated (kept as PNGs in <build>/screens).
#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/qt/qtcanvas.h"
#include "printing/fastpages.h"
#include "printing/gridprinter.h"
#include "printing/qt/pageoutput.h"
#include "repgrid/qt/repgridwidget.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

TEST(PageViewsScreensTest, PlainViewOnScreenAndItsPrintedPages) {
  TXBRLRepGrid grid;
  grid.LoadFromXMLFile(RepGridTestData() + "plainview.xmlm");
  TXBRLRepGridWidget widget(grid);
  grid.SetDefaultPeriod("31.12.2024");
  grid.SetWorkMode(wmWork);
  grid.SetPageWidth(330);
  grid.SetPageHeight(1047);
  grid.RangeAt(TPoint{5, 3}, true)->SetText("1500");
  grid.RangeAt(TPoint{5, 4}, true)->SetText("2100");
  grid.RangeAt(TPoint{5, 5}, true)->SetText("900");
  grid.HeaderFooterFolder = RepGridTestData();
  grid.SetHeaderFooterEnabled(true);
  grid.SetCustomFooter("signature.xmlm");
  grid.SetPlainView(true);

  const QString folder = QString::fromUtf8(TARQ_BINARY_DIR) + "/screens";
  QDir().mkpath(folder);
  widget.resize(700, 420);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  QApplication::processEvents();
  const QImage screen = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(screen.save(folder + "/repgrid_plainview.png"));

  // The page is narrower than the page's columns: two pages side by side.
  const std::string pagesFolder = std::string(TARQ_BINARY_DIR) + "/test-pages/plainview";
  TQtImageCanvas measure{1, 1};
  TFastPages pages(pagesFolder, measure);
  pages.PageNumbers = pnBottomRight;
  pages.NumberOnFirstPage = true;
  pages.AddComponentTask(std::make_shared<TGridPrinter>(grid), 0, true);
  pages.Start(1);
  pages.Run();
  int count = 0;
  for (int page = 1; std::filesystem::exists(PageFileName(pagesFolder, page)); ++page) {
    const QImage image = RenderPageFile(PageFileName(pagesFolder, page), 96);
    EXPECT_TRUE(image.save(folder + "/repgrid_plainview_page" + QString::number(page) + ".png"));
    ++count;
  }
  EXPECT_GE(count, 2);
}

}  // namespace
}  // namespace tarq
