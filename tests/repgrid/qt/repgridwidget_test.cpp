// The report grid's window on the offscreen platform: a demo form in work
// mode as its user sees it (kept as a PNG in <build>/screens for a person to
// look at), with the headers sized by the style's scroll bars.
#include "repgrid/qt/repgridwidget.h"

#include <QApplication>
#include <QDir>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

bool AnyInk(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 100) return true;
  return false;
}

TEST(RepGridWidgetTest, ShowsTheBalanceSheetInWorkMode) {
  TXBRLRepGrid grid;
  grid.LoadFromXMLFile(DemoForm("bal.xmlm"));
  TXBRLRepGridWidget widget(grid);
  const int bar = widget.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  grid.SetWorkMode(wmWork);
  EXPECT_EQ(grid.GetHeaderSize(), (TPoint{bar + 70, 2 * bar}));
  grid.RangeAt(TPoint{3, 7}, true)->SetText("1500");
  grid.RangeAt(TPoint{4, 7}, true)->SetText("1200");
  grid.RangeAt(TPoint{3, 2}, true)->SetText("ООО \"Ромашка\"");
  widget.resize(860, 460);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  QApplication::processEvents();
  const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QString folder = QString::fromUtf8(TARQ_BINARY_DIR) + "/screens";
  QDir().mkpath(folder);
  EXPECT_TRUE(image.save(folder + "/repgrid_bal_work.png"));

  // Cell (3, 8), an empty amount, is light yellow inside; its row code
  // "020" and the amount of row 7 are written.
  const TPixelRect empty = grid.CellRectToClient(TRect{3, 8, 3, 8}, 0);
  EXPECT_EQ(image.pixel((empty.Left + empty.Right) / 2, empty.Top + 3), qRgb(0xFF, 0xFF, 0x99));
  const TPixelRect code = grid.CellRectToClient(TRect{2, 8, 2, 8}, 0);
  EXPECT_TRUE(AnyInk(image, QRect(code.Left + 1, code.Top + 1, code.Right - code.Left - 2, code.Bottom - code.Top - 2)));
  const TPixelRect amount = grid.CellRectToClient(TRect{3, 7, 3, 7}, 0);
  EXPECT_TRUE(
      AnyInk(image, QRect(amount.Left + 1, amount.Top + 1, amount.Right - amount.Left - 2, amount.Bottom - amount.Top - 2)));
}

}  // namespace
}  // namespace tarq
