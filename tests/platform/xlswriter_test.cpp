/*
 * Tests the .xls writer by building one three-sheet workbook in the fixture and reading the saved
 * bytes back two ways: through the project's own reader, and through an xlrd dump script whose
 * printed text is compared with text built from the same writes. Each write goes through a helper
 * that also records the last value written to that cell on the current sheet, so the checks get
 * their expectations from what was written. A second test covers number format ids, sheet name
 * cleanup, range errors and saving a writer that has no sheets.
 */
#include "platform/xlswriter.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/xlsbook.h"
#include "tests/platform/tempdir.h"
#include "tests/platform/xlrddump.h"

namespace tarq {
namespace {

// One cell as the test wrote it (the last write to it).
struct TWritten {
  // Number says whether Value or Text holds the content; an empty Text stands for a blank cell
  // that carries only a format.
  int Row, Column;
  bool Number;
  std::string Text;
  double Value;
};

// A workbook of three sheets in the way the grid export writes one: formats
// added and selected, cells out of order, merges, sizes, hidden columns.
class XlsWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sizes below are in pixels, and the reader converts them: row 0's 40 pixels come back as 30
    // points (40 × 72 / 96), and column widths come back divided by 7.
    w.SetPixelsPerInch(96);
    names = {"Баланс", "Отчёт о прибылях", "0409101"};

    Sheet(names[0]);
    w.SetDefaultColumnWidth(64);
    w.SetDefaultRowHeight(17);
    w.SetColumn(0, 200, false);
    // Width 0 together with the hidden flag; the reader test expects column 2 to come back hidden
    // with width 0.
    w.SetColumn(2, 0, true);
    w.SetRow(0, 40, false);
    w.SetRow(3, 17, true);
    TXlsCellFormat caption;
    caption.Font.Bold = true;
    caption.HorzAlign = 2;
    caption.WrapText = true;
    caption.FillColor = 5;  // yellow
    // The reader reports the first member as the border style, so Left.Style reads back as 1.
    caption.Left = caption.Right = caption.Top = caption.Bottom = {1, 0};
    // Adding a format also makes it the current one, so the caption cells below get it without a
    // SelectCellFormat call.
    captionFormat = w.AddCellFormat(caption);
    Text(0, 0, "Показатель\nстроки");
    Text(0, 1, "");  // the merge's border cells carry the format
    Text(0, 2, "");
    TXlsCellFormat amount;
    amount.NumberFormat = w.RegisterNumberFormat("#,##0.00;(#,##0.00);-");
    amount.Font.Color = 2;  // red
    amount.HorzAlign = 3;
    amountFormat = w.AddCellFormat(amount);
    Number(2, 1, -1234.5);  // before the row above: cells come in any order
    Number(1, 1, 0.125);
    Number(3, 1, 7);
    TXlsCellFormat plain;
    plain.NumberFormat = w.RegisterNumberFormat("0.000");
    // The unused return value still matters: this format becomes current, so Number(1, 3) reads
    // back with "0.000" until the SelectCellFormat below.
    w.AddCellFormat(plain);
    Text(1, 0, "Выручка");
    Text(2, 0, "-");
    Text(3, 0, "скрытая строка");
    Text(1, 2, "в скрытом столбце");
    Number(1, 3, 3.14159);
    w.SelectCellFormat(amountFormat);
    Number(2, 3, 1e9);
    // The fields run Left, Top, Right, Bottom, so this joins columns 0 to 2 of row 0, which are
    // the three caption cells.
    w.AddMerges({{0, 0, 2, 0}});

    Sheet(names[1]);
    // The current format is chosen again on the new sheet, so the caption format is selected
    // explicitly here.
    w.SelectCellFormat(captionFormat);
    // Enough distinct strings that the shared strings run over several
    // records, one of them longer than a record.
    for (int i = 0; i < 1500; ++i) Text(i, 0, "Строка № " + std::to_string(i));
    Text(0, 1, std::string(9000, 'x') + "конец");
    // The second area covers rows 1500 to 1501 of column 0, just past row 1499, the last written
    // row.
    w.AddMerges({{1, 2, 3, 4}, {0, 1500, 0, 1501}});
    Text(2, 1, "");

    Sheet(names[2]);
    Number(0, 0, 42);
    // Remember overwrites the number entry, so this cell is expected back only as text.
    Text(0, 0, "replaced");  // a later write wins
  }

  void Text(int row, int column, const std::string& text) {
    // The writer takes the column first; the helpers swap the arguments so that the fixture reads
    // row-first.
    w.WriteText(column, row, text);
    Remember({row, column, false, text, 0});
  }
  void Number(int row, int column, double value) {
    w.WriteNumber(column, row, value);
    Remember({row, column, true, "", value});
  }
  void Sheet(const std::string& name) {
    w.AddSheet(name);
    // Remember always appends to the last list, so Sheet must be called before any cell is
    // written.
    byIndex.emplace_back();
  }
  void Remember(const TWritten& cell) {
    for (auto& c : byIndex.back())
      if (c.Row == cell.Row && c.Column == cell.Column) {
        c = cell;
        return;
      }
    byIndex.back().push_back(cell);
  }

  TExcelFileWriter w;
  std::vector<std::string> names;
  std::vector<std::vector<TWritten>> byIndex;
  int captionFormat = 0, amountFormat = 0;
};

TEST_F(XlsWriterTest, OurReaderReadsBackEveryValueFormatAndMerge) {
  const TXlsBook book = ReadXlsBook(w.SaveToBytes(), "written.xls");
  ASSERT_EQ(book.Sheets.size(), 3u);
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    const TXlsSheet& sheet = book.Sheets[s];
    EXPECT_EQ(sheet.Name, names[s]);
    for (const TWritten& c : byIndex[s]) {
      const TXlsCell* cell = sheet.FindCell(c.Row, c.Column);
      ASSERT_NE(cell, nullptr) << c.Row << "," << c.Column;
      if (c.Number) {
        EXPECT_EQ(cell->Value.Kind, TXlsValueKind::Number);
        EXPECT_EQ(cell->Value.Number, c.Value);
      } else if (c.Text.empty()) {
        EXPECT_EQ(cell->Value.Kind, TXlsValueKind::Empty);
      } else {
        EXPECT_EQ(cell->Value.Text, c.Text);
      }
    }
  }
  const TXlsSheet& first = book.Sheets[0];
  EXPECT_EQ(first.Merges, (std::vector<TXlsRect>{{0, 0, 2, 0}}));
  const TXlsFormat& caption = book.FormatOf(*first.FindCell(0, 0));
  EXPECT_TRUE(caption.Font.Bold);
  // Palette index 5 comes back as the RGB value.
  EXPECT_EQ(caption.FillColor, 0xFFFF00u);
  EXPECT_EQ(caption.HorzAlign, 2);
  EXPECT_TRUE(caption.WrapText);
  EXPECT_EQ(caption.Left.Style, 1);
  EXPECT_EQ(book.FormatOf(*first.FindCell(0, 2)).FillColor, 0xFFFF00u);
  const TXlsFormat& amount = book.FormatOf(*first.FindCell(2, 1));
  EXPECT_EQ(amount.NumberFormat, "#,##0.00;(#,##0.00);-");
  EXPECT_EQ(amount.Font.Color, 0xFF0000u);
  // The amount format set no fill, so the optional value stays unset.
  EXPECT_FALSE(amount.FillColor.has_value());
  EXPECT_EQ(book.FormatOf(*first.FindCell(1, 3)).NumberFormat, "0.000");
  EXPECT_TRUE(first.IsColumnHidden(2));
  ASSERT_NE(first.Column(2), nullptr);
  EXPECT_EQ(first.Column(2)->Width, 0);
  EXPECT_FALSE(first.IsColumnHidden(1));
  ASSERT_NE(first.Column(0), nullptr);
  EXPECT_NEAR(first.Column(0)->Width, 200 / 7.0, 0.01);
  EXPECT_NEAR(first.DefaultColumnWidth, 64 / 7.0, 0.01);
  EXPECT_TRUE(first.IsRowHidden(3));
  EXPECT_NEAR(first.Rows.at(0).Height, 30, 0.01);  // 40 pixels at 96 per inch
  EXPECT_EQ(book.Sheets[1].Merges.size(), 2u);
}

TEST_F(XlsWriterTest, PredefinedFormatsAndNamesAWorkbookCanHold) {
  EXPECT_EQ(w.RegisterNumberFormat("#,##0.00;(#,##0.00);-"), TExcelFileWriter::kFormatTwoDecimals);
  EXPECT_EQ(w.RegisterNumberFormat("#,##0;(#,##0);-"), TExcelFileWriter::kFormatThousands);
  EXPECT_EQ(w.RegisterNumberFormat(""), 0);
  EXPECT_EQ(w.RegisterNumberFormat("General"), 0);
  // "0.00" maps to built-in id 2, and a custom format gets id 176 or above; registering the same
  // string again returns the same id.
  EXPECT_EQ(w.RegisterNumberFormat("0.00"), 2);
  const uint16_t custom = w.RegisterNumberFormat("0.0000");
  EXPECT_GE(custom, 176);
  EXPECT_EQ(w.RegisterNumberFormat("0.0000"), custom);

  TExcelFileWriter names;
  // "/" and ":" become "_"; then "A_B_C" clashes with "a_b_c" regardless of case and gets " (2)".
  // Forty characters are cut to 31, and an empty name becomes Sheet4 from its place as the fourth
  // sheet.
  EXPECT_EQ(names.SheetName(names.AddSheet("a/b:c")), "a_b_c");
  EXPECT_EQ(names.SheetName(names.AddSheet("A_B_C")), "A_B_C (2)");
  EXPECT_EQ(names.SheetName(names.AddSheet(std::string(40, 'z'))), std::string(31, 'z'));
  EXPECT_EQ(names.SheetName(names.AddSheet("")), "Sheet4");
  // Arguments are column then row, so column 256 and row 65536 each fall out of range.
  EXPECT_THROW(names.WriteNumber(256, 0, 1), Exception);
  EXPECT_THROW(names.WriteNumber(0, 65536, 1), Exception);
  EXPECT_THROW(TExcelFileWriter().SaveToBytes(), Exception);
}

TEST_F(XlsWriterTest, XlrdReadsBackEveryValueMergeAndSheetName) {
  test::TempDir dir;
  const std::string file = dir.File("written.xls");
  {
    TFileStream out(file, fmCreate);
    w.SaveToStream(out);
  }
  const std::string printed = test::XlrdDump(file, dir.File("dump.py"));

  std::string expected;
  const std::vector<std::vector<TXlsRect>> merges = {{{0, 0, 2, 0}}, {{1, 2, 3, 4}, {0, 1500, 0, 1501}}, {}};
  for (int s = 0; s < 3; ++s) {
    expected += "S " + test::JsonText(names[s]) + "\n";
    std::vector<TWritten> cells = byIndex[s];
    std::sort(cells.begin(), cells.end(), [](const TWritten& a, const TWritten& b) {
      return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column;
    });
    for (const TWritten& c : cells) {
      // Blank text cells produce no line, so only numbers and non-empty texts are expected.
      if (c.Number)
        expected += "N " + std::to_string(c.Row) + " " + std::to_string(c.Column) + " " +
                    test::PythonNumber(c.Value) + "\n";
      else if (!c.Text.empty())
        expected += "T " + std::to_string(c.Row) + " " + std::to_string(c.Column) + " " +
                    test::JsonText(c.Text) + "\n";
    }
    std::vector<std::string> areas;
    for (const TXlsRect& a : merges[s])
      areas.push_back("M " + std::to_string(a.Top) + " " + std::to_string(a.Bottom + 1) + " " +
                      std::to_string(a.Left) + " " + std::to_string(a.Right + 1) + "\n");
    std::sort(areas.begin(), areas.end(), [](const std::string& a, const std::string& b) {
      // This sorts numerically by top row: "M 2 5 1 4" comes before "M 1500 1502 0 1", which a
      // plain string sort would reverse.
      return std::stoi(a.substr(2)) < std::stoi(b.substr(2));
    });
    for (const std::string& a : areas) expected += a;
    // These are the H and F lines the dump prints after the merges: hidden column 2 and a number
    // format for sheet 0, and a General format for sheet 1.
    if (s == 0) expected += "H 2\nF \"#,##0.00;(#,##0.00);-\"\n";
    if (s == 1) expected += "F \"General\"\n";
  }
  EXPECT_EQ(printed, expected);
}

}  // namespace
}  // namespace tarq
