// The demo forms in work mode filled with data as a user sees them (kept as
// PNGs in <build>/screens): amounts through their number format, dates,
// the period macros of captions, and the corner marks of formula cells.
#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "repgrid/qt/repgridwidget.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"

namespace tarq {
namespace {

std::string DemoXmlm(const std::string& name) {
  return std::string(TARQ_TEST_DATA) + "/../../demo/forms/" + name + ".xmlm";
}

struct TFilled {
  const char* form;
  std::vector<std::pair<TPoint, const char*>> values;
  TPoint formulaCell;
};

TEST(CellDisplayScreensTest, DemoFormsWithDataInWorkMode) {
  const TFilled forms[] = {
      {"bal",
       {{{3, 2}, "ООО \"Ромашка\""}, {{3, 7}, "1500"}, {{4, 7}, "1200"}, {{3, 8}, "320"}, {{3, 9}, "-45"},
        {{3, 11}, "1775"}, {{3, 13}, "1000000"}},
       {3, 11}},
      {"pnl", {{{3, 5}, "98000"}, {{3, 6}, "61000"}, {{3, 7}, "37000"}, {{4, 5}, "87500"}}, {3, 7}},
      {"rcv", {{{1, 5}, "АО \"Альфа\""}, {{2, 5}, "7701234567"}, {{3, 5}, "250000"}, {{4, 5}, "31.03.2025"}},
       {3, 6}},
  };
  const QString folder = QString::fromUtf8(TARQ_BINARY_DIR) + "/screens";
  QDir().mkpath(folder);
  for (const TFilled& filled : forms) {
    SCOPED_TRACE(filled.form);
    TXBRLRepGrid grid;
    grid.LoadFromXMLFile(DemoXmlm(filled.form));
    TXBRLRepGridWidget widget(grid);
    grid.SetWorkMode(wmWork);
    for (const auto& [cell, text] : filled.values) grid.RangeAt(cell, true)->SetText(text);
    widget.resize(900, 520);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QApplication::processEvents();
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(image.save(folder + "/repgrid_" + filled.form + "_data.png"));

    // A formula cell carries the blue corner mark at its top right.
    const TPixelRect formula = grid.CellRectToClient(
        TRect{filled.formulaCell.X, filled.formulaCell.Y, filled.formulaCell.X, filled.formulaCell.Y}, 0);
    EXPECT_EQ(image.pixel(formula.Right - 3, formula.Top + 2), qRgb(0x00, 0x00, 0xFF));
    EXPECT_NE(image.pixel(formula.Right - 3, formula.Bottom - 3), qRgb(0x00, 0x00, 0xFF));
  }
}

}  // namespace
}  // namespace tarq
