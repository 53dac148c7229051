#include "app/import/workbookimport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/import/realworkbook.h"
#include "platform/sysutils.h"
#include "platform/xlswriter.h"
#include "tests/app/workbookfiles.h"
#include "tests/core/scratchfolder.h"
#include "tests/platform/tempdir.h"
#include "tests/platform/xlsxfiles.h"

namespace tarq {
namespace {

// The runner's side: records the log and every text handed to a model.
class TFakeRunner : public IWorkbookImportHost {
 public:
  struct TLoad {
    std::string Text, Model, LineNumbers, ListProcessing;
  };
  std::set<std::string> Models{"BAL", "PNL"};
  std::vector<std::string> Lines;
  std::vector<TLoad> Loads;
  std::vector<int> Pauses;
  int StopAfterLoads = -1;
  bool Saves = true;

  void Log(const std::string& text) override { Lines.push_back(text); }
  std::string GetModelFile(const std::string& model) override {
    return Models.count(model) ? "forms/" + model + ".xmlm" : "";
  }
  bool LoadModelData(const std::string& text, const std::string& model, const std::string& lineNumbers,
                     const std::string& listProcessing) override {
    Loads.push_back({text, model, lineNumbers, listProcessing});
    return Saves;
  }
  bool StopRequested() override { return StopAfterLoads >= 0 && static_cast<int>(Loads.size()) >= StopAfterLoads; }
  void Pause(int milliseconds) override { Pauses.push_back(milliseconds); }

  bool Logged(const std::string& text) const {
    for (const std::string& line : Lines)
      if (line == text) return true;
    return false;
  }
  bool LoggedPrefix(const std::string& prefix) const {
    for (const std::string& line : Lines)
      if (line.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }
};

class WorkbookImportTest : public ::testing::TestWithParam<const char*> {};

// Sheets named by model: the two balance sheet sheets go into one text, in
// workbook order, although the income statement lies between them; the
// blank rule drops the indented captions, zeros and empty cells before a
// value keep their places with "-", hidden rows give nothing.
TEST_P(WorkbookImportTest, SheetsNamedByModelUnderTheBlankRule) {
  TFakeRunner runner;
  const std::string file = std::string("import.") + GetParam();
  ImportWorkbook(runner, testing::WorkbookFile(file), "page", "", "space", "import", "true");
  ASSERT_EQ(runner.Loads.size(), 2u);
  EXPECT_EQ(runner.Loads[0].Model, "BAL");
  EXPECT_EQ(runner.Loads[0].Text,
            "010\t1500\t1400\r\n"
            "020\t-\t300\r\n"
            "\r\n"
            "040\t-\t50\r\n"
            "\r\n"  // the next sheet begins on a line of its own, after a line break
            "060\t1000\t900\r\n"
            "080\t2000\t1800");
  EXPECT_EQ(runner.Loads[0].LineNumbers, "true");
  EXPECT_EQ(runner.Loads[0].ListProcessing, "import");
  EXPECT_EQ(runner.Loads[1].Model, "PNL");
  // Under the blank rule every cell counts, black or red.
  EXPECT_EQ(runner.Loads[1].Text,
            "Отчет о финансовых результатах\r\n"
            "Выручка\t110\t5000\t4000\r\n"
            "Себестоимость продаж\t120\t3000\t2500\r\n"
            "Валовая прибыль\t130\t2000\tнет");
  EXPECT_TRUE(runner.Logged("Файл открыт: " + file));
  EXPECT_TRUE(runner.Logged("Обработка листа: BAL, актив для модели BAL"));
  EXPECT_TRUE(runner.Logged("Обработка листа: BAL, пассив для модели BAL"));
  EXPECT_TRUE(runner.Logged("\tданные листа BAL, пассив подготовлены для загрузки в модель BAL"));
  EXPECT_TRUE(runner.Logged("\tзагрузка данных для модели BAL..."));
  EXPECT_TRUE(runner.Logged("Загрузка данных для модели PNL завершена"));
  EXPECT_TRUE(runner.Logged("Неизвестная модель \"Заметки\" в названии листа: Заметки, прочее"));
  EXPECT_TRUE(runner.LoggedPrefix("Загрузка данных файла завершена: " + file + " ("));
  EXPECT_EQ(runner.Pauses, (std::vector<int>{1000, 1000}));
}

// The colour rule takes coloured cells whose fill differs from the text:
// red values and nothing of black captions or of white on white; the value
// merged across the hidden column is one item, the empty cell before a
// value in an uncoloured place is not taken.
TEST_P(WorkbookImportTest, OneModelUnderTheColourRule) {
  TFakeRunner runner;
  ImportWorkbook(runner, testing::WorkbookFile(std::string("import.") + GetParam()), "model", "PNL",
                 "color", "text", "");
  ASSERT_EQ(runner.Loads.size(), 1u);
  EXPECT_EQ(runner.Loads[0].Model, "PNL");
  EXPECT_EQ(runner.Loads[0].Text,
            "5000\t4000\r\n"
            "3000\t2500\r\n"
            "2000\r\n");  // the line break before the next sheet, which adds nothing
  // Every sheet was read for the one model.
  EXPECT_TRUE(runner.Logged("Обработка листа: Заметки, прочее для модели PNL"));
  EXPECT_TRUE(runner.Logged("Загрузка данных для модели PNL завершена"));

  // A model whose load was not saved is not reported as loaded.
  TFakeRunner refused;
  refused.Saves = false;
  ImportWorkbook(refused, testing::WorkbookFile(std::string("import.") + GetParam()), "model",
                 "PNL", "color", "text", "");
  EXPECT_TRUE(refused.Logged("Загрузка данных модели не выполена: PNL"));
  EXPECT_FALSE(refused.Logged("Загрузка данных для модели PNL завершена"));
}

INSTANTIATE_TEST_SUITE_P(BothFormats, WorkbookImportTest, ::testing::Values("xls", "xlsx"));

// The form-like sheet of the reader's fixture under each rule: the locked
// rule takes only the cell left open on the protected sheet, the colour
// rule also the yellow value merged across the hidden column, and with
// one model every sheet follows the last after a line break.
TEST(WorkbookImportTest, RulesOnTheFormSheet) {
  struct Case {
    std::string Cells;
    std::string Text;
  };
  const Case cases[] = {
      {"locked", "1234.5\r\n"},
      {"color", "1234.5\r\n\r\n42"},
      {"space", "Показатель\tСумма\tДата\r\nВыручка\t1234.5\t-\t31.03.2024\r\n\r\nПрочее\t42\r\nTrue\t-7.25\twhite"},
  };
  for (const Case& c : cases) {
    TFakeRunner runner;
    ImportWorkbook(runner, testing::WorkbookFile("forms.xls"), "model", "BAL", c.Cells, "import",
                   "");
    ASSERT_EQ(runner.Loads.size(), 1u) << c.Cells;
    const std::string& text = runner.Loads[0].Text;
    EXPECT_EQ(text.substr(0, c.Text.size()), c.Text) << c.Cells;
    if (c.Cells == "space") {
      EXPECT_EQ(text.substr(c.Text.size()).rfind("\r\n\r\nСтрока номер 1 — текст\t1\r\n", 0), 0u);
    } else if (c.Cells == "locked") {
      EXPECT_EQ(text, c.Text);  // the second sheet is locked throughout
    }
  }
}

// Rows and merges the LibreOffice fixtures do not have: a value in the
// last column of a wide sheet, empty merged areas before a value, a
// vertical merge, empty rows before the first value and between blocks, a
// value of blanks alone.
TEST(WorkbookImportTest, MergesAndEmptyRows) {
  TExcelFileWriter writer;
  writer.AddSheet("PNL");
  writer.WriteText(1, 3, "a");            // B4, after three empty rows
  writer.AddMerges({{0, 3, 0, 4}});       // A4:A5, empty
  writer.WriteNumber(3, 4, 7);            // D5
  writer.AddMerges({{1, 6, 2, 6}});       // B7:C7, empty
  writer.WriteNumber(255, 6, 9);          // IV7, the last column
  writer.WriteText(0, 9, " ");            // A10
  writer.WriteText(2, 9, "  b");          // C10
  test::TempDir dir;
  const std::string path = dir.File("merges.xls");
  testing::WriteFile(path, writer.SaveToBytes());
  TFakeRunner runner;
  ImportWorkbook(runner, path, "page", "", "", "import", "");
  ASSERT_EQ(runner.Loads.size(), 1u);
  std::string wide = "-\t-\t";  // A7, then B7:C7 as one item
  for (int c = 4; c < 256; ++c) wide += "-\t";
  EXPECT_EQ(runner.Loads[0].Text,
            "-\ta\r\n"      // the merged A4 keeps its place before the value
            "-\t-\t7\r\n"  // A5 lies inside the merge and adds nothing
            "\r\n" +
                wide + "9\r\n\r\n\r\n" +  // two empty rows, two empty lines
                "-\t-\t  b");
}

TEST(WorkbookImportTest, FailuresAreLoggedByFileName) {
  test::TempDir dir;
  testing::WriteFile(dir.File("broken.xlsx"), "PK\x03\x04 not really");
  for (const std::string name : {"broken.xlsx", "missing.xls"}) {
    TFakeRunner runner;
    ImportWorkbook(runner, dir.File(name), "model", "BAL", "color", "import", "");
    EXPECT_TRUE(runner.Loads.empty());
    ASSERT_EQ(runner.Lines.size(), 2u) << name;
    EXPECT_EQ(runner.Lines[0], "Ошибка открытия файла: " + name);
    EXPECT_NE(runner.Lines[1].find(name), std::string::npos) << runner.Lines[1];
  }
}

TEST(WorkbookImportTest, StopEndsTheFile) {
  TFakeRunner runner;
  runner.StopAfterLoads = 1;
  ImportWorkbook(runner, testing::WorkbookFile("import.xlsx"), "page", "", "space", "import",
                 "true");
  EXPECT_EQ(runner.Loads.size(), 1u);
  EXPECT_EQ(runner.Lines.back(), "Загрузка остановлена");
  EXPECT_TRUE(runner.Pauses.empty());
}

// ---------------------------------------------------------------------------
// Sheets of great extent that hold little: the walk follows what they hold.

std::string Repeated(const std::string& piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

std::string InlineText(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// A few kilobytes each whose used range spans the whole sheet: their text
// comes out as the rows' records and merged areas make it, and the rows
// and stretches the walk meets stay in proportion to those, not to the
// 1,048,576 rows and 16,384 columns.
TEST(WorkbookImportTest, SheetsOfTheWholeExtentAreWalkedByWhatTheyHold) {
  std::string columnAreas, lastColumnValues;
  for (int c = 0; c < 16384; ++c) {
    std::string letters;
    for (int n = c + 1; n > 0; n = (n - 1) / 26)
      letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    columnAreas += "<mergeCell ref=\"" + letters + "1:" + letters + "1048576\"/>";
  }
  for (int r = 2; r <= 1001; ++r)
    lastColumnValues += "<row r=\"" + std::to_string(r) + "\">" +
                        InlineText("XFD" + std::to_string(r), "v") + "</row>";
  struct TCase {
    const char* Name;
    std::string Body;
    std::string Text;   // what the sheet gives, up to its run of empty lines
    size_t EmptyLines;  // the line breaks that end it
    int64_t MostSteps;
  };
  const TCase cases[] = {
      {"one area over the whole sheet, every column hidden",
       "<cols><col min=\"1\" max=\"16384\" hidden=\"1\"/></cols><sheetData><row r=\"1\">" +
           InlineText("A1", "v") + "</row><row r=\"9\">" + InlineText("C9", "w") +
           "</row></sheetData><mergeCells><mergeCell ref=\"A1:XFD1048576\"/></mergeCells>",
       "", 0, 10},
      {"one area over the whole sheet, a value in its first cell",
       "<sheetData><row r=\"1\">" + InlineText("A1", "v") + "</row><row r=\"5\">" +
           InlineText("B5", "w") +
           "</row></sheetData><mergeCells><mergeCell ref=\"A1:XFD1048576\"/></mergeCells>",
       "v", 1048575, 10},
      {"16,384 areas a column wide, a value in the last column of 1,000 rows",
       "<sheetData>" + lastColumnValues + "</sheetData><mergeCells>" + columnAreas +
           "</mergeCells>",
       Repeated("v\r\n", 999) + "v", 1048576 - 1001, 3 * 1001},
      {"a value at each end of the first row, the columns between hidden",
       "<cols><col min=\"2\" max=\"16383\" hidden=\"1\"/></cols><sheetData><row r=\"1\">" +
           InlineText("A1", "a") + InlineText("XFD1", "b") + "</row><row r=\"1048576\">" +
           InlineText("A1048576", "c") + "</row></sheetData>",
       "a\tb" + Repeated("\r\n", 1048575) + "c", 0, 10},
      {"a value at each end of the first row, the columns between shown",
       "<sheetData><row r=\"1\">" + InlineText("A1", "a") + InlineText("XFD1", "b") +
           "</row></sheetData>",
       "a\t" + Repeated("-\t", 16382) + "b", 0, 10},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string bytes = test::MinimalXlsx(c.Body);
    EXPECT_LT(bytes.size(), size_t{200} << 10);
    TRealWorkbook book;
    book.OpenBytes(bytes, "wide.xlsx");
    std::string text;
    AppendSheetText(book, "S", "space", "BAL", text);
    EXPECT_EQ(text.substr(0, c.Text.size()), c.Text);
    EXPECT_EQ(text.size(), c.Text.size() + 2 * c.EmptyLines);
    EXPECT_EQ(text.find_first_not_of("\r\n", c.Text.size()), std::string::npos);
    EXPECT_LE(book.WalkSteps(), c.MostSteps);
  }
}

// What the walk gives must be what stepping over every cell from the left
// column to the right one gives, as the import's rows are defined: the
// same rules on the same cells, walked cell by cell here.
bool LiteralTaken(const TWorkbookCell& cell, const std::string& text, const std::string& cells) {
  auto coloured = [](uint32_t color) { return color != 0 && color != 0xFFFFFF; };
  if (cells == "color")
    return (coloured(cell.FontColor) || coloured(cell.FillColor)) &&
           cell.FillColor != cell.FontColor;
  if (cells == "locked") return !cell.Locked;
  if (cells == "space")
    return text.empty() || !(text[0] == ' ' || text.compare(0, 2, "\xC2\xA0") == 0);
  return true;
}

std::string LiteralSheetText(const TRealWorkbook& book, const std::string& sheet,
                             const std::string& cells) {
  std::string text;
  bool hasValues = false;
  const TWorkbookRange used = book.GetUsedRange(sheet);
  TWorkbookCell cell, other;
  auto width = [](const TWorkbookCell& c) { return std::max(1, c.MergeColumns); };
  for (int r = used.Top; r <= used.Bottom; ++r) {
    if (book.IsRowHidden(sheet, r)) continue;
    bool empty = true;
    for (int c = used.Left; c <= used.Right; c += width(cell)) {
      book.GetCell(sheet, r, c, cell);
      if (!WorkbookValueText(cell.Value).empty() && cell.IsMergeOrigin) empty = false;
    }
    std::string row;
    for (int c = used.Left; c <= used.Right; c += width(cell)) {
      book.GetCell(sheet, r, c, cell);
      bool allHidden = true;
      for (int k = 0; k < width(cell); ++k) {
        book.GetCell(sheet, r, c + k, other);
        allHidden = allHidden && other.ColumnHidden;
      }
      if (allHidden) continue;
      bool restEmpty = true;
      for (int d = c; d <= used.Right; d += width(other)) {
        book.GetCell(sheet, r, d, other);
        if (!WorkbookValueText(other.Value).empty()) restEmpty = false;
      }
      const std::string v = WorkbookValueText(cell.Value);
      if (!LiteralTaken(cell, v, cells)) continue;
      std::string item;
      if (!restEmpty && cell.Value.Kind == TXlsValueKind::Empty && cell.IsMergeOrigin) {
        item = "-";
      } else if (!v.empty()) {
        item = Trim(v).empty() ? "-" : v;
        hasValues = true;
      }
      if (!item.empty()) row += (row.empty() ? "" : "\t") + item;
    }
    if (!row.empty())
      text = text.empty() ? row : text == "\r\n" ? text + row : text + "\r\n" + row;
    else if (empty && hasValues)
      text += "\r\n";
  }
  return text;
}

TEST(WorkbookImportTest, TheWalkGivesWhatSteppingOverEveryCellGives) {
  std::mt19937 random(20240331);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    TExcelFileWriter writer;
    writer.AddSheet("S");
    const int columns = 2 + pick(14), rows = 2 + pick(14);
    std::vector<int> formats = {writer.AddCellFormat({})};
    for (int i = 0; i < 3; ++i) {
      TXlsCellFormat format;
      format.Font.Color = pick(3) == 0 ? 0 : 2 + pick(8);
      format.FillColor = pick(2) == 0 ? -1 : pick(10);
      formats.push_back(writer.AddCellFormat(format));
    }
    // Areas that do not overlap, some a cell wide or tall.
    std::vector<TXlsRect> areas;
    for (int i = pick(6); i > 0; --i) {
      const uint32_t left = pick(columns), top = pick(rows);
      const TXlsRect area{left, top, std::min<uint32_t>(left + pick(4), columns - 1),
                          std::min<uint32_t>(top + pick(4), rows - 1)};
      bool free = area.Right > area.Left || area.Bottom > area.Top;
      for (const TXlsRect& a : areas)
        free = free && (area.Right < a.Left || a.Right < area.Left || area.Bottom < a.Top ||
                        a.Bottom < area.Top);
      if (free) areas.push_back(area);
    }
    writer.AddMerges(areas);
    const char* texts[] = {"", " ", "a", "  b", "слово", "\xC2\xA0x"};
    for (int i = pick(columns * rows); i > 0; --i) {
      writer.SelectCellFormat(formats[pick(4)]);
      const int column = pick(columns), row = pick(rows);
      if (pick(3) == 0)
        writer.WriteNumber(column, row, pick(3));
      else
        writer.WriteText(column, row, texts[pick(6)]);
    }
    for (int c = 0; c < columns; ++c)
      if (pick(4) == 0) writer.SetColumn(c, 0, true);
    for (int r = 0; r < rows; ++r)
      if (pick(5) == 0) writer.SetRow(r, 0, true);
    TRealWorkbook book;
    book.OpenBytes(writer.SaveToBytes(), "random.xls");
    for (const char* cells : {"space", "color", "locked", ""}) {
      SCOPED_TRACE(cells);
      std::string text;
      AppendSheetText(book, "S", cells, "BAL", text);
      EXPECT_EQ(text, LiteralSheetText(book, "S", cells));
    }
  }
}

// The text one model is given has a limit: a file of many sheets, each a
// value above a long empty area, is refused with the limit named and
// nothing loaded.
TEST(WorkbookImportTest, AModelsTextBeyondItsLimitRefusesTheFile) {
  std::vector<test::TXlsxSheet> sheets;
  for (int i = 0; i < 70; ++i)
    sheets.push_back(
        {"S" + std::to_string(i), "worksheets/s" + std::to_string(i) + ".xml",
         "<sheetData><row r=\"1\">" + InlineText("A1", "v") +
             "</row></sheetData><mergeCells><mergeCell ref=\"B1:B1048576\"/></mergeCells>"});
  test::TempDir dir;
  const std::string path = dir.File("tall.xlsx");
  testing::WriteFile(path, test::XlsxBook(sheets));
  TFakeRunner runner;
  ImportWorkbook(runner, path, "model", "BAL", "space", "import", "");
  EXPECT_TRUE(runner.Loads.empty());
  ASSERT_GE(runner.Lines.size(), 2u);
  EXPECT_EQ(runner.Lines[runner.Lines.size() - 2], "Ошибка открытия файла: tall.xlsx");
  EXPECT_EQ(runner.Lines.back(),
            "\tДанные для модели BAL из книги Excel больше 134217728 байт: книга не загружена");
}

}  // namespace
}  // namespace tarq
