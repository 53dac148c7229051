// Tab-separated text put into report grids: values cleaned and checked by
// the cell's type, CSV lines, row codes, positional loading (skipped and
// crossed-out cells, label columns, growing open-axis rows and columns),
// loading by line numbers, and the report of duplicate open-axis values.
#include "app/import/importmapping.h"

#include <gtest/gtest.h>

#include "app/import/dataimport.h"

#include "platform/codepage.h"
#include "repgrid/autoheightqueue.h"
#include "repgrid/reprange.h"
#include "runtime/messagehook.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

using Lines = std::vector<std::string>;

TEST(ImportValues, AreCleanedAndCheckedByTheCellType) {
  struct Case {
    std::string Value;
    int Type;
    std::string Clean;
    bool Bad;
  };
  const std::vector<Case> cases = {
      {"(1 234 567,89)", itDecimal, "-1234567.89", false},
      {"1\xC2\xA0" "000'5", itInteger, "10005", false},
      {"12,5", itInteger, "12,5", true},
      {"abc", itDecimal, "abc", true},
      {"", itInteger, "", false},
      {"31.02.2024", itDate, "31.02.2024", true},
      {"30.12.1899", itDate, "30.12.1899", true},
      {"01.03.2024", itDate, "01.03.2024", false},
      {"\n", itText, "", false},
      {"a\nb", itText, "a\r\nb", false},
      {" 12 ", itList, " 12 ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    const std::string clean = NormalizeImportValue(c.Value, c.Type);
    EXPECT_EQ(clean, c.Clean);
    EXPECT_EQ(IsBadImportValue(clean, c.Type), c.Bad);
  }
}

TEST(ImportValues, CsvLinesBecomeTabSeparated) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("a, b","say ""hi""",3)", "a, b\tsay \"hi\"\t3"},
      {",2,3", "2\t3"},
      {"1,2,", "1\t2\t"},
      {"two words,5", "two\twords\t5"},
      {"  1 , 2", "1\t2"},
      {"", ""},
  };
  for (const auto& [line, tabs] : cases) EXPECT_EQ(CsvLineToTab(line), tabs) << line;
}

TEST(ImportValues, ItemsRowCodesAndX) {
  EXPECT_EQ(SplitImportItems("a\t\tb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(SplitImportItems("a\t"), (Lines{"a"}));
  EXPECT_EQ(SplitImportItems(""), (Lines{""}));
  // Into a list of another line's items, longer or shorter.
  Lines reused = {"a long item that is kept in the heap", "b", "c", "d"};
  for (const char* line : {"x\ty", "1\t\t3\t4\t5", "\t"}) {
    SplitImportItems(line, reused);
    EXPECT_EQ(reused, SplitImportItems(line)) << line;
  }
  EXPECT_TRUE(IsEmptyImportLine("\t\t"));
  EXPECT_FALSE(IsEmptyImportLine("\t-"));
  const std::vector<std::pair<std::string, std::string>> codes = {
      {"3.4", "3.3"}, {"3.1", "2.1"}, {"1", "0"}, {"0", "-1"}, {"x", "-1"}, {"010", "9"}, {"2.x", "1.x"}};
  for (const auto& [code, previous] : codes) EXPECT_EQ(PreviousRowCode(code), previous) << code;
  for (const char* x : {"X", " x ", "\xD0\xA5"}) EXPECT_TRUE(IsXValue(x)) << x;
  for (const char* x : {"\xD1\x85", "XX", ""}) EXPECT_FALSE(IsXValue(x)) << x;
}

// A caption, a crossed-out cell "X" and two amounts in each of two rows;
// the second row's first amount is a decimal.
constexpr const char* kCrossedForm =
    "<fastgrid from_col=\"1\" to_col=\"4\" from_row=\"1\" to_row=\"2\" xmlns:t=\"http://t\">\r\n"
    "<styles>\r\n<style id=\"1\" itype=\"2\"/>\r\n<style id=\"2\" itype=\"3\" decimals=\"2\"/>\r\n"
    "<style id=\"3\" itype=\"4\"/>\r\n</styles>\r\n"
    "<rows>\r\n<row id=\"1\" prefix=\"010\"/>\r\n<row id=\"2\" prefix=\"020\"/>\r\n</rows>\r\n"
    "<cols>\r\n<col id=\"2\" prefix=\"3\"/>\r\n<col id=\"3\" prefix=\"4\"/>\r\n<col id=\"4\" prefix=\"5\"/>\r\n</cols>\r\n"
    "<cells>\r\n<cell row=\"1\" col=\"1\">Выручка</cell>\r\n"
    "<cell row=\"1\" col=\"2\">X</cell>\r\n"
    "<cell row=\"1\" col=\"3\" style=\"1\" concept=\"t:A\"/>\r\n"
    "<cell row=\"1\" col=\"4\" style=\"1\" concept=\"t:B\"/>\r\n"
    "<cell row=\"2\" col=\"1\">Расходы</cell>\r\n"
    "<cell row=\"2\" col=\"2\" style=\"2\" concept=\"t:C\"/>\r\n"
    "<cell row=\"2\" col=\"3\" style=\"1\" concept=\"t:D\"/>\r\n"
    "<cell row=\"2\" col=\"4\" style=\"3\" concept=\"t:E\"/>\r\n"
    "</cells>\r\n</fastgrid>\r\n";

class ImportMappingTest : public RepGridTest {
 protected:
  void Form(const std::string& xml) {
    grid->LoadFromXMLString(xml);
    grid->SetWorkMode(wmWork);
    grid->SetUndoLogEnabled(false);
  }
  void DemoFormFile(const char* name) {
    Load(name);
    grid->SetWorkMode(wmWork);
    grid->SetUndoLogEnabled(false);
  }
  // Loads lines by position (or by numbers) and returns the value texts.
  std::string Import(const Lines& lines, bool numbers = false) {
    lines_ = lines;
    data_ = std::make_unique<TImportGridData>(*grid, lines_);
    data_->Log = [this](const std::string& line) { log_.push_back(line); };
    MarkXCells(*grid);
    if (numbers)
      data_->LoadNumberedLines();
    else
      data_->LoadTable();
    RestoreXCells(*grid);
    return ValueTexts(*grid);
  }

  Lines lines_;
  Lines log_;
  std::unique_ptr<TImportGridData> data_;
};

TEST_F(ImportMappingTest, PositionalLinesFollowTheValueCellsOfTheForm) {
  Form(kCrossedForm);
  Cell(3, 2).SetText("7");
  // X of the file meets the form's X; "-" leaves a cell; bad values are
  // logged with their places and skipped.
  EXPECT_EQ(Import({"x\t10\t20", "(1 234,5)\t-\t31.02.2024"}), "|10;20;|-1234.50;7;;");
  EXPECT_EQ(log_, (Lines{"Значение \"31.02.2024\" в текстовом файле (стр. 2, кол. 3) недопустимо для модели "
                         "(требуется: дата; строка в форме 020, графа 5) и пропущено при импорте"}));
  // The crossed-out cell is a caption again and yields nothing.
  EXPECT_EQ(Cell(2, 1).ItemType(), itNone);
  EXPECT_EQ(Cell(2, 1).GetConcept(), "");
  EXPECT_EQ(data_->PositionMap.RowLines, (std::map<int, int>{{1, 1}, {2, 2}}));
}

TEST_F(ImportMappingTest, TheDemoBalanceSheetByPositionAndByLineNumbers) {
  DemoFormFile("bal.xmlm");
  EXPECT_EQ(Import({"// comment", "ООО Ромашка", "01", "1 200\t1 000", "350\t300"}),
            "||ООО Ромашка;|01;||||1200;1000;|350;300;|;;|;;|;;||;;|;;|;;|;;");
  log_.clear();
  // By numbers: a header line, an unknown code, an empty one.
  DemoFormFile("bal.xmlm");
  EXPECT_EQ(Import({"MODEL\t1\t2", "060\t900\t700", "999\t1", "\t5", "010\t1\tабв"}, true),
            "||5;|;||||1;;|;;|;;|;;|;;||900;700;|;;|;;|;;");
  EXPECT_EQ(log_, (Lines{"В строке 3 данных модели указан недопустимый для модели номер строки: 999",
                         "Значение \"абв\" в текстовом файле (стр. 5, кол. 3) недопустимо для модели (требуется: "
                         "точное число; строка в форме 010, графа 4) и пропущено при импорте"}));
  EXPECT_FALSE(*data_->SkipFlag);
  // Nothing matched: the model is marked skipped.
  DemoFormFile("bal.xmlm");
  Import({"998\t1", "999\t2"}, true);
  EXPECT_TRUE(*data_->SkipFlag);
}

TEST_F(ImportMappingTest, DebtorsGrowTheOpenAxisRowsByPositionAndByNumbers) {
  DemoFormFile("rcv.xmlm");
  // Lines of one width: the empty items of the total's label columns are
  // skipped up to its value cell.
  EXPECT_EQ(Import({"Альфа\t7701234567\t1500\t31.03.2025", "Бета\t7702345678\t2 300\t-", "", "\t\t4000\t-"}),
            "|||||Альфа;7701234567;1500;31.03.2025;|Бета;7702345678;2300;;|4000;");
  // Missing items are made one after the other; a repeated code addresses
  // the same row again; a tax id the form's pattern refuses is cleared.
  DemoFormFile("rcv.xmlm");
  log_.clear();
  EXPECT_EQ(Import({"010.1\tАльфа\t7701234567\t1", "010.3\tГамма\t7703456789\t3", "010.3\t-\t-\t4",
                    "010.2\tБета\t12"},
                   true),
            "|||||Альфа;7701234567;1;;|Бета;;;;|Гамма;7703456789;4;;|;");
  EXPECT_EQ(log_, (Lines{"Значение \"12\" в текстовом файле (стр. 4, кол. 3) недопустимо для модели (требуется: "
                         "справочное значение; строка в форме 010.2, графа 2) и пропущено при импорте"}));
}

TEST_F(ImportMappingTest, TwoEmptyLinesStartANewOuterItemOfANestedTable) {
  Form(kRowsForm);
  EXPECT_EQ(Import({"Альфа\t100", "Часть 1\t10", "Часть 2\t20", "", "", "Бета\t200", "Часть 3\t30"}),
            "||Альфа;100;|Часть 1;10;|Часть 2;20;|Бета;200;|Часть 3;30;|");
}

TEST_F(ImportMappingTest, OpenAxisColumnsGrowWithTheItemsOfALine) {
  Form(kOpenColumnsForm);
  EXPECT_EQ(Import({"А\tБ\tВ", "1\t2\t3"}), "|А;Б;В;|1;2;3;");
  EXPECT_EQ(data_->PositionMap.ColItems, (std::map<int, int>{{2, 1}, {3, 2}, {4, 3}}));
}

TEST_F(ImportMappingTest, DuplicateOpenAxisValuesAreReportedWithTheirFileLines) {
  const Lines head = {"", "Обнаружено дублирование наборов открытых осей.", "", "По группам строк:", ""};
  const std::string tail =
      "Внимание! Данные будут загружены в форму, но их повторяющаяся часть будет потеряна. Для полной загрузки "
      "исправьте ошибки в файле и повторите импорт.";
  const auto group = [](const char* name, Lines lines) {
    Lines text = {"Значения осей:", std::string("\t\"") + name + "\"", "дублируются для показателей в следующих строках:"};
    text.insert(text.end(), lines.begin(), lines.end());
    text.push_back("");
    return text;
  };
  struct TCase {
    Lines File;
    std::vector<Lines> Groups;  // none: the save may go on
  };
  const std::vector<TCase> cases = {
      {{"Альфа\t7701234567\t1", "Бета\t7702345678\t2", "Альфа\t7701234567\t3"}, {group("Альфа", {"1", "3"})}},
      // Groups in the order of their values, each with all its lines.
      {{"Бета\t7702345678\t1", "Альфа\t7701234567\t2", "Бета\t7702345678\t3", "Альфа\t7701234567\t4",
        "Бета\t7702345678\t5"},
       {group("Альфа", {"2", "4"}), group("Бета", {"1", "3", "5"})}},
      // One name whose rows fill different cells writes no fact twice.
      {{"Гамма\t7701234567\t-", "Гамма\t-\t5"}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File.front());
    DemoFormFile("rcv.xmlm");
    Import(c.File);
    grid->onTaxisDuplicate = [this](TXBRLRepGrid& sender, THashTree& x, THashTree& y, bool& go) {
      data_->CheckDuplicates(sender, x, y, go);
    };
    log_.clear();
    EXPECT_EQ(grid->CheckTaxisValues(), c.Groups.empty());
    Lines expected;
    if (!c.Groups.empty()) {
      expected = head;
      for (const Lines& g : c.Groups) expected.insert(expected.end(), g.begin(), g.end());
      expected.push_back(tail);
    }
    EXPECT_EQ(log_, expected);
  }
}

TEST_F(ImportMappingTest, TheHiddenGridAnImportFillsMeasuresNoRowHeights) {
  DemoFormFile("rcv.xmlm");
  // Row 5 is the debtors' open-axis row; its name cell grows with its text.
  const int height = grid->GetRowHeight(5);
  const std::string longName(300, 'W');
  TdataImportFrm runner;
  ASSERT_TRUE(runner.FillModelGrid(*grid, {longName + "\t7701234567\t1", longName + "1\t7702345678\t2",
                                           longName + "2\t7703456789\t3"},
                                   "", "import"));
  EXPECT_EQ(ValueTexts(*grid).substr(0, 5), "|||||");
  for (int row = 5; row <= 7; ++row) {
    EXPECT_EQ(Cell(1, row).GetText().substr(0, 300), longName) << row;
    EXPECT_FALSE(TAutoHeightQueue::Instance().Contains(*grid->RepRow(row))) << row;
    EXPECT_EQ(grid->GetRowHeight(row), height) << row;
  }
}

}  // namespace
}  // namespace tarq
