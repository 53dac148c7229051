// The Excel workbook of report grids, read back by the workbook reader:
// sheets added across calls, numbers from display texts, "-" for empty
// values, merges with their border cells, column sizes and the number
// formats of amounts shown in thousands.
#include "repgrid/excelexport.h"

#include <gtest/gtest.h>

#include "platform/xlsreader.h"
#include "tests/platform/tempdir.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

// A merged caption over two columns, a hidden third column, a text cell,
// an amount in RUB and a decimal without a unit.
constexpr const char* kSheetForm =
    "<fastgrid from_col=\"1\" to_col=\"3\" from_row=\"1\" to_row=\"4\" xmlns:t=\"http://t\">\r\n"
    "<styles>\r\n<style id=\"1\" itype=\"1\"/>\r\n"
    "<style id=\"2\" itype=\"3\" decimals=\"2\" unit=\"RUB\" format=\"#,##0.00;(#,##0.00);-\"/>\r\n"
    "<style id=\"3\" itype=\"3\" decimals=\"2\" format=\"#,##0.00;(#,##0.00);-\"/>\r\n</styles>\r\n"
    "<cols>\r\n<col id=\"1\" width=\"150\"/>\r\n<col id=\"3\" width=\"40\" visible=\"0\"/>\r\n</cols>\r\n"
    "<cells>\r\n<cell row=\"1\" col=\"1\" colspan=\"2\">Показатель за год</cell>\r\n"
    "<cell row=\"2\" col=\"1\">Комментарий</cell>\r\n<cell row=\"2\" col=\"2\" style=\"1\" concept=\"t:Note\"/>\r\n"
    "<cell row=\"3\" col=\"1\">Выручка</cell>\r\n<cell row=\"3\" col=\"2\" style=\"2\" concept=\"t:Revenue\"/>\r\n"
    "<cell row=\"4\" col=\"1\">Доля</cell>\r\n<cell row=\"4\" col=\"2\" style=\"3\" concept=\"t:Share\"/>\r\n"
    "</cells>\r\n</fastgrid>\r\n";

class ExcelExportTest : public RepGridTest {
 protected:
  void SetUp() override {
    RepGridTest::SetUp();
    grid->LoadFromXMLString(kSheetForm);
    grid->SetWorkMode(wmWork);
  }
  const TXlsCell& At(const TXlsSheet& sheet, uint32_t row, uint32_t col) {
    const TXlsCell* cell = sheet.FindCell(row, col);
    if (!cell) throw std::runtime_error("no cell");
    return *cell;
  }

  test::TempDir dir;
};

TEST_F(ExcelExportTest, SheetsAcrossCallsWithValuesMergesAndSizes) {
  Cell(2, 3).SetText("-1234.5");
  Cell(2, 4).SetText("0.25");
  // "(1 234.50)" is written as -1234.5.
  ASSERT_EQ(Cell(2, 3).GetDisplayText(), "(1 234.50)");
  TFastGridExcel excel;
  excel.Grid = grid.get();
  const std::string file = dir.File("forms.xls");
  excel.ExportSheet(file, "Баланс", false, false);
  grid->RubThousands = true;
  grid->RoundThousands = true;
  excel.ExportSheet(file, "Тысячи", false, false);
  grid->RoundThousands = false;
  excel.ExportSheet(file, "Без округления", false, true);

  const TXlsBook book = LoadXlsBook(file);
  ASSERT_EQ(book.Sheets.size(), 3u);
  EXPECT_EQ(book.Sheets[0].Name, "Баланс");
  EXPECT_EQ(book.Sheets[2].Name, "Без округления");
  const TXlsSheet& sheet = book.Sheets[0];

  // Captions lead with a blank; the empty text cell shows "-".
  EXPECT_EQ(At(sheet, 0, 0).Value.Text, " Показатель за год");
  EXPECT_EQ(At(sheet, 2, 0).Value.Text, " Выручка");
  EXPECT_EQ(At(sheet, 1, 1).Value.Kind, TXlsValueKind::Text);
  EXPECT_EQ(At(sheet, 1, 1).Value.Text, "-");
  // In the cell's own format.
  EXPECT_EQ(At(sheet, 2, 1).Value.Kind, TXlsValueKind::Number);
  EXPECT_DOUBLE_EQ(At(sheet, 2, 1).Value.Number, -1234.5);
  EXPECT_EQ(book.FormatOf(At(sheet, 2, 1)).NumberFormat, "#,##0.00;(#,##0.00);-");
  EXPECT_DOUBLE_EQ(At(sheet, 3, 1).Value.Number, 0.25);

  // The merge, its border cell carrying the format, and the sizes.
  ASSERT_EQ(sheet.Merges.size(), 1u);
  EXPECT_EQ(sheet.Merges[0], (TXlsRect{0, 0, 1, 0}));
  EXPECT_NE(sheet.FindCell(0, 1), nullptr);
  EXPECT_TRUE(sheet.IsColumnHidden(2));
  ASSERT_NE(sheet.Column(2), nullptr);
  ASSERT_NE(sheet.Column(0), nullptr);
  EXPECT_EQ(sheet.Column(2)->Width, 0);
  EXPECT_GT(sheet.Column(0)->Width, sheet.DefaultColumnWidth);
  EXPECT_EQ(sheet.Column(1), nullptr);

  // Amounts in RUB shown in thousands take the thousands formats.
  EXPECT_EQ(book.FormatOf(At(book.Sheets[1], 2, 1)).NumberFormat, "#,##0;(#,##0);-");
  EXPECT_EQ(book.FormatOf(At(book.Sheets[2], 2, 1)).NumberFormat, "#,##0.00000;(#,##0.00000);-");
  EXPECT_EQ(book.FormatOf(At(book.Sheets[2], 3, 1)).NumberFormat, "#,##0.00;(#,##0.00);-");
}

TEST_F(ExcelExportTest, EmptyNumbersAreTextAndColoursMapToThePalette) {
  TFastGridExcel excel;
  const std::string file = dir.File("empty.xls");
  excel.ExportSheet(file, "Лист", true, true, grid.get());
  const TXlsBook book = LoadXlsBook(file);
  ASSERT_EQ(book.Sheets.size(), 1u);
  const TXlsCell& empty = At(book.Sheets[0], 2, 1);
  EXPECT_EQ(empty.Value.Kind, TXlsValueKind::Text);
  EXPECT_EQ(empty.Value.Text, "-");

  // Windows colours (blue in the low byte); the highest equal entry wins.
  EXPECT_EQ(excel.PaletteIndex(0x0000FF), 2);  // red: entry 2 only
  EXPECT_EQ(excel.PaletteIndex(0xFFFFFF), 1);
  EXPECT_EQ(excel.PaletteIndex(0x000000), 0);
  EXPECT_EQ(excel.PaletteIndex(0x123456), 0);
  EXPECT_EQ(excel.PaletteIndex(0xFF0000), 31);  // blue: entries 4 and 31
}

}  // namespace
}  // namespace tarq
