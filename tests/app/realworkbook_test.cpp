#include "app/import/realworkbook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "platform/xlswriter.h"
#include "tests/app/workbookfiles.h"

namespace tarq {
namespace {

std::string FileBytes(const std::string& path) {
  TMemoryStream ms;
  ms.LoadFromFile(path);
  return std::string(static_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
}

// The last column the walk along the row meets, 0 when it meets none.
int LastItemColumn(const TRealWorkbook& book, const std::string& sheet, int row) {
  std::vector<TWorkbookRowItem> items;
  book.GetRowItems(sheet, row, 1, 16384, items);
  return items.empty() ? 0 : items.back().Column + items.back().Cell.MergeColumns - 1;
}

// Both formats as LibreOffice wrote them read alike through the 1-based
// face of the workbook: merges, colours, locks and hidden rows and columns.
class RealWorkbookTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RealWorkbookTest, CellsOfTheFormSheet) {
  TRealWorkbook book;
  book.Open(testing::WorkbookFile(GetParam()));
  TStringList names;
  names.Add("left over");
  book.GetSheetNames(names);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names[0], "Баланс, прим");
  EXPECT_EQ(names[1], "Second");
  const std::string sheet = "Баланс, прим";
  EXPECT_EQ(book.GetUsedRange(sheet), (TWorkbookRange{1, 1, 5, 6}));
  EXPECT_EQ(book.GetUsedRange("Second"), (TWorkbookRange{1, 1, 2, 700}));

  TWorkbookCell cell;
  // The caption merged over three columns, seen from its origin and from
  // inside.
  book.GetCell(sheet, 1, 1, cell);
  EXPECT_EQ(cell.Value.Text, "Показатель");
  EXPECT_EQ(cell.MergeColumns, 3);
  EXPECT_EQ(cell.MergeRows, 1);
  EXPECT_TRUE(cell.IsMergeOrigin);
  book.GetCell(sheet, 1, 3, cell);
  EXPECT_EQ(cell.MergeColumns, 3);
  EXPECT_FALSE(cell.IsMergeOrigin);
  EXPECT_EQ(cell.Value.Kind, TXlsValueKind::Empty);
  EXPECT_TRUE(cell.ColumnHidden);

  // Red on white, unlocked on the protected sheet.
  book.GetCell(sheet, 2, 2, cell);
  EXPECT_EQ(cell.Value.Number, 1234.5);
  EXPECT_EQ(cell.FontColor, 0xFF0000u);
  EXPECT_EQ(cell.FillColor, 0xFFFFFFu);
  EXPECT_FALSE(cell.Locked);
  EXPECT_FALSE(cell.ColumnHidden);
  EXPECT_EQ(cell.MergeColumns, 1);
  EXPECT_TRUE(cell.IsMergeOrigin);
  // A date without a fill, locked.
  book.GetCell(sheet, 2, 5, cell);
  EXPECT_EQ(cell.Value.Kind, TXlsValueKind::Date);
  EXPECT_EQ(cell.FillColor, 0u);
  EXPECT_TRUE(cell.Locked);
  // The value merged across the hidden column, on yellow.
  book.GetCell(sheet, 5, 2, cell);
  EXPECT_EQ(cell.Value.Number, 42);
  EXPECT_EQ(cell.MergeColumns, 3);
  EXPECT_EQ(cell.FillColor, 0xFFFF00u);
  EXPECT_EQ(cell.FontColor, 0u);
  // White on white.
  book.GetCell(sheet, 6, 4, cell);
  EXPECT_EQ(cell.FontColor, 0xFFFFFFu);
  EXPECT_EQ(cell.FillColor, 0xFFFFFFu);
  // A cell the sheet does not hold at all, and places off the sheet.
  for (auto [row, column] : {std::pair{4, 3}, {0, 1}, {1, 0}, {-5, 2}, {2000000, 1}, {1, 20000}}) {
    book.GetCell(sheet, row, column, cell);
    EXPECT_EQ(cell.Value.Kind, TXlsValueKind::Empty) << row << "," << column;
    EXPECT_EQ(cell.MergeColumns, 1);
    EXPECT_TRUE(cell.IsMergeOrigin);
  }

  EXPECT_TRUE(book.IsRowHidden(sheet, 3));
  EXPECT_FALSE(book.IsRowHidden(sheet, 2));
  EXPECT_FALSE(book.IsRowHidden(sheet, 0));
  EXPECT_EQ(LastItemColumn(book, sheet, 1), 5);
  EXPECT_EQ(LastItemColumn(book, sheet, 3), 2);
  EXPECT_EQ(LastItemColumn(book, sheet, 900), 0);
}

TEST_P(RealWorkbookTest, MissingSheetGivesDefaultsAndLeavesTheRest) {
  TRealWorkbook book;
  book.Open(testing::WorkbookFile(GetParam()));
  // Names compare exactly, as Unicode text.
  EXPECT_EQ(book.GetUsedRange("баланс, прим"), TWorkbookRange{});
  EXPECT_FALSE(book.IsRowHidden("nope", 3));
  EXPECT_EQ(LastItemColumn(book, "nope", 1), 0);
  TWorkbookCell cell;
  cell.Value.Kind = TXlsValueKind::Text;
  cell.MergeColumns = 4;
  cell.MergeRows = 2;
  cell.IsMergeOrigin = false;
  cell.FontColor = 0x123456;
  cell.FillColor = 0x654321;
  cell.Locked = true;
  cell.ColumnHidden = true;
  book.GetCell("nope", 1, 1, cell);
  EXPECT_EQ(cell.Value.Kind, TXlsValueKind::Empty);
  EXPECT_EQ(cell.MergeColumns, 1);
  EXPECT_EQ(cell.MergeRows, 1);
  EXPECT_TRUE(cell.IsMergeOrigin);
  EXPECT_EQ(cell.FontColor, 0x123456u);
  EXPECT_EQ(cell.FillColor, 0x654321u);
  EXPECT_TRUE(cell.Locked);
  EXPECT_TRUE(cell.ColumnHidden);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, RealWorkbookTest, ::testing::Values("forms.xls", "forms.xlsx"));

TEST(RealWorkbookTest, ValueTexts) {
  struct Case {
    TXlsValue Value;
    std::string Text;
  };
  const Case cases[] = {
      {{TXlsValueKind::Empty, 0, ""}, ""},
      {{TXlsValueKind::Number, 0, ""}, "-"},
      {{TXlsValueKind::Number, -0.0, ""}, "-"},
      {{TXlsValueKind::Number, 1234.5, ""}, "1234.5"},
      {{TXlsValueKind::Number, -7, ""}, "-7"},
      {{TXlsValueKind::Date, 0, ""}, "-"},
      {{TXlsValueKind::Date, EncodeDate(2024, 3, 31), ""}, "31.03.2024"},
      {{TXlsValueKind::Date, EncodeDate(2024, 3, 31) + 0.5, ""}, "31.03.2024 12:00:00"},
      {{TXlsValueKind::Text, 0, "  текст"}, "  текст"},
      {{TXlsValueKind::Text, 0, ""}, ""},
      {{TXlsValueKind::Boolean, 1, ""}, "True"},
      {{TXlsValueKind::Boolean, 0, ""}, "False"},
      {{TXlsValueKind::Error, 0, "#DIV/0!"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WorkbookValueText(c.Value), c.Text) << c.Text;
}

// Merged areas are looked up by row through an index; rows asked in any
// order, tall and wide areas and a sheet with many areas must all answer
// as the sheet's own linear search does.
TEST(RealWorkbookTest, MergedAreasAnswerInAnyOrder) {
  TExcelFileWriter writer;
  writer.AddSheet("m");
  std::vector<TXlsRect> areas;
  // A column of one-row areas two columns wide, a tall area, a wide one.
  for (uint32_t r = 0; r < 3000; ++r) areas.push_back({0, r, 1, r});
  areas.push_back({3, 0, 3, 2999});
  areas.push_back({5, 100, 200, 100});
  writer.AddMerges(areas);
  writer.WriteText(3, 0, "tall");
  writer.WriteText(5, 100, "wide");
  TRealWorkbook book;
  book.OpenBytes(writer.SaveToBytes(), "merges.xls");
  const TXlsBook plain = ReadXlsBook(writer.SaveToBytes(), "merges.xls");
  const TXlsSheet& sheet = plain.Sheets[0];
  TWorkbookCell cell;
  for (int row : {2999, 1, 101, 100, 0, 1500, 101, 3000, 3001}) {
    for (int column : {1, 2, 3, 4, 5, 6, 7, 100, 201, 202}) {
      book.GetCell("m", row, column, cell);
      const TXlsRect* area = sheet.MergeAt(static_cast<uint32_t>(row - 1), static_cast<uint32_t>(column - 1));
      SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
      EXPECT_EQ(cell.MergeColumns, area ? static_cast<int>(area->Right - area->Left + 1) : 1);
      EXPECT_EQ(cell.MergeRows, area ? static_cast<int>(area->Bottom - area->Top + 1) : 1);
      EXPECT_EQ(cell.IsMergeOrigin,
                area == nullptr || (area->Top == static_cast<uint32_t>(row - 1) &&
                                    area->Left == static_cast<uint32_t>(column - 1)));
    }
  }
  // The walk along a row ends with its last record and the area it begins.
  EXPECT_EQ(LastItemColumn(book, "m", 101), 201);
  EXPECT_EQ(LastItemColumn(book, "m", 1), 4);
  EXPECT_EQ(LastItemColumn(book, "m", 3000), 0);
}

// The readers' own damage tables are in the platform tests; here the
// workbook passes their errors on and keeps nothing of an earlier file.
TEST(RealWorkbookTest, DamagedAndMissingFilesAreRefusedWithTheirReason) {
  const std::string xls = FileBytes(testing::WorkbookFile("import.xls"));
  const std::string xlsx = FileBytes(testing::WorkbookFile("import.xlsx"));
  struct Case {
    std::string Name;
    std::string Bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"text", "Показатель\t1\r\n"},
      {"xls cut in the header", xls.substr(0, 300)},
      {"xls cut in the middle", xls.substr(0, xls.size() / 2)},
      {"xls cut short of its end", xls.substr(0, xls.size() - 100)},
      {"xlsx cut", xlsx.substr(0, xlsx.size() / 2)},
      {"xlsx without its end", xlsx.substr(0, xlsx.size() - 10)},
  };
  for (const Case& c : cases) {
    TRealWorkbook book;
    book.OpenBytes(xlsx, "good.xlsx");
    try {
      book.OpenBytes(c.Bytes, "damaged.bin");
      ADD_FAILURE() << c.Name << " was read";
    } catch (const EFormatError& e) {
      EXPECT_NE(std::string(e.what()).find("damaged.bin"), std::string::npos) << c.Name << ": " << e.what();
    }
    TStringList names;
    book.GetSheetNames(names);
    EXPECT_EQ(names.Count(), 0) << c.Name;
    EXPECT_EQ(book.GetUsedRange("BAL, актив"), TWorkbookRange{}) << c.Name;
  }
  TRealWorkbook book;
  try {
    book.Open(testing::WorkbookFile("no-such-book.xls"));
    ADD_FAILURE() << "a missing file was read";
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-book.xls"), std::string::npos) << e.what();
  }
  TStringList names;
  book.GetSheetNames(names);
  EXPECT_EQ(names.Count(), 0);
}

}  // namespace
}  // namespace tarq
