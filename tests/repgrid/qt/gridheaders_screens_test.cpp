// Open axes in the headers of a report grid's window (kept as PNGs in
// <build>/screens): nested items on their grey levels with blue item codes
// and the collapse box of a long item, and the hint over an amount cell.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <string>

#include "repgrid/qt/repgridwidget.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"

namespace tarq {
namespace {

// A title row, items of the open axis A (a key row and three amount rows)
// owning a nested list of the open axis B, and a total row.
constexpr const char* kNestedForm =
    "<fastgrid from_col=\"1\" to_col=\"2\" from_row=\"1\" to_row=\"7\" xmlns:t=\"http://t\">\r\n"
    "<styles>\r\n<style id=\"1\" itype=\"1\" autosize=\"1\"/>\r\n<style id=\"2\" itype=\"2\" unit=\"RUB\"/>\r\n"
    "</styles>\r\n"
    "<cols>\r\n<col id=\"1\" width=\"260\" prefix=\"1\"/>\r\n<col id=\"2\" width=\"140\" prefix=\"2\"/>\r\n</cols>\r\n"
    "<rows>\r\n<row id=\"2\" prefix=\"010\" aspect_1=\"A\"/>\r\n<row id=\"3\" prefix=\"011\" aspect_1=\"A\"/>\r\n"
    "<row id=\"4\" prefix=\"012\" aspect_1=\"A\"/>\r\n"
    "<row id=\"5\" prefix=\"020\" aspect_1=\"A\" aspect_2=\"B\"/>\r\n</rows>\r\n"
    "<cells>\r\n<cell row=\"1\" col=\"1\" colspan=\"2\">Расшифровка по контрагентам</cell>\r\n"
    "<cell row=\"2\" col=\"1\" style=\"1\" taxis_1=\"A\"/>\r\n"
    "<cell row=\"2\" col=\"2\" style=\"2\" concept=\"t:Debt\" scenario_1=\"A=*\"/>\r\n"
    "<cell row=\"3\" col=\"1\">в том числе просроченная</cell>\r\n"
    "<cell row=\"3\" col=\"2\" style=\"2\" concept=\"t:Overdue\" scenario_1=\"A=*\"/>\r\n"
    "<cell row=\"4\" col=\"1\">резерв</cell>\r\n"
    "<cell row=\"4\" col=\"2\" style=\"2\" concept=\"t:Reserve\" scenario_1=\"A=*\"/>\r\n"
    "<cell row=\"5\" col=\"1\" style=\"1\" taxis_1=\"B\"/>\r\n"
    "<cell row=\"5\" col=\"2\" style=\"2\" concept=\"t:Contract\" scenario_1=\"A=*\" scenario_2=\"B=*\"/>\r\n"
    "<cell row=\"6\" col=\"1\">Итого</cell>\r\n</cells>\r\n</fastgrid>\r\n";

QString Screens() {
  const QString folder = QString::fromUtf8(TARQ_BINARY_DIR) + "/screens";
  QDir().mkpath(folder);
  return folder;
}

TEST(GridHeadersScreensTest, NestedItemsInTheHeadersAndAHintOverAnAmount) {
  TXBRLRepGrid grid;
  grid.SetUndoLogEnabled(true);
  grid.LoadFromXMLString(kNestedForm);
  TXBRLRepGridWidget widget(grid);
  grid.SetWorkMode(wmWork);
  grid.RangeAt(TPoint{1, 2}, true)->SetText("ООО Вектор");
  grid.RangeAt(TPoint{2, 2}, true)->SetText("1500");
  grid.RangeAt(TPoint{1, 5}, true)->SetText("Договор 1");
  ASSERT_TRUE(grid.RowItemCommand(5, TXBRLAxis::icAddAfter));
  grid.RangeAt(TPoint{1, 6}, true)->SetText("Договор 2");
  ASSERT_TRUE(grid.RowItemCommand(2, TXBRLAxis::icAddAfter));
  const int second = grid.RowAxis().NextSibling(2);
  ASSERT_GT(second, 6);
  grid.RangeAt(TPoint{1, second}, true)->SetText("АО Альфа");
  // Page boards: the first column page ends after column 1.
  grid.SetOptions(grid.GetOptions() | OptionBit(goPageBoards));
  grid.SetPageWidth(340);
  widget.resize(640, 420);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  QApplication::processEvents();

  // The hint over the amount of the first counterparty.
  const TPixelRect amount = grid.CellClientRect(TPoint{2, 2}, 0);
  QTest::mouseMove(widget.viewport(), QPoint(amount.Left + 10, amount.Top + 5));
  QApplication::processEvents();
  ASSERT_FALSE(grid.HintText.empty());
  EXPECT_EQ(grid.HintText, "Строка:1.010, Графа:2\r\nt:Debt\r\nЕдиница: RUB, точность: 0");
  EXPECT_EQ(QToolTip::text(), QString::fromStdString(grid.HintText).replace(QLatin1String("\r\n"), QLatin1String("\n")));

  QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The nested rows' headers lie on the item colour; the title's does not.
  const TPixelRect nested = grid.CellClientRect(TPoint{1, 5}, 0);
  EXPECT_EQ(image.pixel(15, nested.Top + 3), qRgb(240, 240, 240));
  const TPixelRect title = grid.CellClientRect(TPoint{1, 1}, 0);
  EXPECT_NE(image.pixel(15, title.Top + 3), qRgb(240, 240, 240));
  // The tool tip is a window of its own: drawn into the picture where it
  // stands over the grid.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible() || !top->inherits("QTipLabel")) continue;
    QPainter painter(&image);
    painter.drawPixmap(widget.mapFromGlobal(top->pos()), top->grab());
  }
  EXPECT_TRUE(image.save(Screens() + "/repgrid_headers_hint.png"));
}

}  // namespace
}  // namespace tarq
