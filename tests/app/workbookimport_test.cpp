#include "app/import/workbookimport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/import/realworkbook.h"
#include "platform/xlswriter.h"
#include "tests/app/workbookfiles.h"
#include "tests/core/scratchfolder.h"
#include "tests/platform/tempdir.h"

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

}  // namespace
}  // namespace tarq
