// The workbook and XML imports through the import runner on the demo
// configuration and the real runtime: workbooks LibreOffice wrote and XML
// data files with their templates (tables, markedtables, open-axis column
// items) stored as the demo models' facts.
#include "app/import/sourceimports.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/import/dataimport.h"
#include "app/import/xmlimporttemplates.h"
#include "core/instance.h"
#include "runtime/facade.h"
#include "runtime/structure.h"
#include "tests/app/importlogview.h"
#include "tests/app/workbookfiles.h"
#include "tests/editor/registryenv.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

using Lines = std::vector<std::string>;

using test::TLoggedView;

class SourceImportsEndToEnd : public test::RegistryEnvironment {
 protected:
  void SetUp() override {
    RegistryEnvironment::SetUp();
    if (!Ready()) return;
    runner_ = std::make_unique<TdataImportFrm>(registry_.get(), [this] { return facade_.get(); });
    test::StartImportRunner(*runner_, view_);
  }
  void TearDown() override {
    test::EndImportRunner(runner_);
    RegistryEnvironment::TearDown();
  }
  void Run(const TImportTask& task) {
    TStringList lines;
    lines.Add(task.Line());
    runner_->Execute(lines);
  }
  // As the program runs a task: an error ends the run with its log line.
  void RunAsTask(const TImportTask& task) {
    TStringList lines;
    lines.Add(task.Line());
    RunDataImport(*runner_, lines);
  }
  // Writes the XML import templates into the options file and the data
  // file; the task line of the data file.
  TImportTask XmlTask(const std::string& templates, const std::string& data) {
    const std::string options = configuration_->GetOptionsFileName();
    std::filesystem::create_directories(std::filesystem::path(options).parent_path());
    std::ofstream(options, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<options>" << templates << "</options>";
    const std::string path = folders_ / "data.xml";
    std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"utf-8\"?><report>" << data << "</report>";
    return {path, "model", "", "", "", "", "import", ""};
  }
  // The model's stored facts as "concept|period|scenario|unit|decimals|value|model key".
  Lines Facts(const std::string& model) {
    TInstance instance;
    facade_->GetXbrl(model, instance, 0, nullptr);
    return FactRecords(instance);
  }
  bool Logged(const std::string& line) const {
    return std::find(view_.Logged.begin(), view_.Logged.end(), line) != view_.Logged.end();
  }

  TLoggedView view_;
  std::unique_ptr<TdataImportFrm> runner_;
};

// Sheets named by model, codes in the first column, captions indented with
// blanks: the two balance sheet sheets load together, the hidden row and
// the zero leave their cells alone; the income statement's sheet has no
// codes, so nothing of it is saved. Either format gives the same facts.
TEST_F(SourceImportsEndToEnd, WorkbookSheetsByModelWithLineNumbers) {
  if (!Ready()) GTEST_SKIP();
  for (const char* file : {"import.xlsx", "import.xls"}) {
    SCOPED_TRACE(file);
    view_.Logged.clear();
    Run({testing::WorkbookFile(file), "page", "", "", "", "space", "import", "true"});
    EXPECT_EQ(Facts("BAL"), (Lines{
                                "dem:Cash|31.12.2023||RUB|0|50|BAL:040:4",
                                "dem:CurrentLiabilities|31.12.2023||RUB|0|1800|BAL:080:4",
                                "dem:CurrentLiabilities|31.12.2024||RUB|0|2000|BAL:080:3",
                                "dem:Equity|31.12.2023||RUB|0|900|BAL:060:4",
                                "dem:Equity|31.12.2024||RUB|0|1000|BAL:060:3",
                                "dem:FixedAssets|31.12.2023||RUB|0|1400|BAL:010:4",
                                "dem:FixedAssets|31.12.2024||RUB|0|1500|BAL:010:3",
                                "dem:Inventories|31.12.2023||RUB|0|300|BAL:020:4",
                            }));
    EXPECT_EQ(Facts("PNL"), Lines{});
    EXPECT_TRUE(Logged(std::string("Файл открыт: ") + file));
    EXPECT_TRUE(Logged("\tсохраняем данные модели BAL"));
    EXPECT_TRUE(Logged("В строке 2 данных модели указан недопустимый для модели номер строки: Выручка"));
    EXPECT_TRUE(Logged("Неизвестная модель \"Заметки\" в названии листа: Заметки, прочее"));
  }
}

// Red values of every sheet by position into one model.
TEST_F(SourceImportsEndToEnd, WorkbookColouredCellsByPosition) {
  if (!Ready()) GTEST_SKIP();
  Run({testing::WorkbookFile("import.xlsx"), "model", "PNL", "", "", "color", "import", ""});
  EXPECT_EQ(Facts("PNL"), (Lines{
                              "dem:CostOfSales|01.01.2023 31.12.2023||RUB|0|2500|PNL:120:4",
                              "dem:CostOfSales|01.01.2024 31.12.2024||RUB|0|3000|PNL:120:3",
                              "dem:GrossProfit|01.01.2024 31.12.2024||RUB|0|2000|PNL:130:3",
                              "dem:Revenue|01.01.2023 31.12.2023||RUB|0|4000|PNL:110:4",
                              "dem:Revenue|01.01.2024 31.12.2024||RUB|0|5000|PNL:110:3",
                          }));
  EXPECT_TRUE(Logged("Обработка листа: Заметки, прочее для модели PNL"));
}

// The template in the preferences folder maps the file's lines and columns
// onto the balance sheet's rows and columns.
TEST_F(SourceImportsEndToEnd, XmlDataThroughTheTemplateOfTheModel) {
  if (!Ready()) GTEST_SKIP();
  const std::string options = configuration_->GetOptionsFileName();
  std::filesystem::create_directories(std::filesystem::path(options).parent_path());
  std::ofstream(options, std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<options>"
         "<model id=\"BAL\"><form id=\"balance\"><table id=\"assets\">"
         "<line source=\"FA\" id=\"010\"/><line source=\"INV\" id=\"020\"/>"
         "<col source=\"now\" id=\"3\"/><col source=\"before\" id=\"4\"/></table></form></model>"
         "</options>";
  const std::string data = (folders_ / "balance.xml");
  std::ofstream(data, std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?><report><form id=\"balance\"><table id=\"assets\">"
         "<line id=\"FA\"><col id=\"now\">1500</col><col id=\"before\">1400</col></line>"
         "<line id=\"INV\"><col id=\"now\">320</col></line>"
         "</table></form></report>";
  Run({data, "model", "", "", "", "", "import", ""});
  EXPECT_EQ(Facts("BAL"), (Lines{
                              "dem:FixedAssets|31.12.2023||RUB|0|1400|BAL:010:4",
                              "dem:FixedAssets|31.12.2024||RUB|0|1500|BAL:010:3",
                              "dem:Inventories|31.12.2024||RUB|0|320|BAL:020:3",
                          }));
  EXPECT_TRUE(Logged("Загрузка данных в модель BAL завершена"));
}

// Debtors as markedtables whose attribute names the debtor, and the two
// sides of the balance sheet as markedtables whose attribute chooses the
// variant of the template.
constexpr char kMarkedTemplates[] =
    "<model id=\"RCV\"><form id=\"rcv\"><markedtable id=\"debtor\">"
    "<taxis source=\"name\" id=\"dem:CounterpartyAxis\" sourceType=\"xml_param_name\"/>"
    "<line source=\"D\" id=\"010\"/>"
    "<col source=\"inn\" id=\"2\"/><col source=\"sum\" id=\"3\"/><col source=\"due\" id=\"4\"/>"
    "</markedtable></form></model>"
    "<model id=\"BAL\"><form id=\"fin\">"
    "<table id=\"side\" source=\"a\" sourceType=\"markedtable2table\"><taxis source=\"part\" id=\"assets\"/>"
    "<line source=\"FA\" id=\"010\"/><col source=\"now\" id=\"3\"/></table>"
    "<table id=\"side\" source=\"l\" sourceType=\"markedtable2table\"><taxis source=\"part\" id=\"liabilities\"/>"
    "<line source=\"EQ\" id=\"060\"/><line source=\"FA\" id=\"080\"/><col source=\"now\" id=\"3\"/></table>"
    "</form></model>";

constexpr char kMarkedData[] =
    "<form id=\"rcv\">"
    "<markedtable id=\"debtor\" name=\"ООО Альфа\"><line id=\"D\"><col id=\"inn\">7701234567</col>"
    "<col id=\"sum\">300</col></line></markedtable>"
    "<markedtable id=\"debtor\" name=\"ООО Бета\"><line id=\"NONE\"><col id=\"sum\">1</col></line>"
    "<line id=\"D\"><col id=\"inn\">7709876543</col><col id=\"sum\">200</col></line></markedtable>"
    // The same debtor again fills its item.
    "<markedtable id=\"debtor\" name=\"ООО Альфа\"><line id=\"D\"><col id=\"due\">2025-06-30</col></line>"
    "</markedtable>"
    "</form><form id=\"fin\">"
    "<markedtable id=\"side\" part=\"assets\"><line id=\"FA\"><col id=\"now\">1500</col></line></markedtable>"
    "<markedtable id=\"side\" part=\"liabilities\"><line id=\"EQ\"><col id=\"now\">1000</col></line>"
    "<line id=\"FA\"><col id=\"now\">2000</col></line></markedtable>"
    "</form>";

const Lines kMarkedRCV = {
    "dem:CounterpartyTaxId|31.12.2024|dem:CounterpartyAxis=ООО Альфа|||7701234567|RCV:010.1:2",
    "dem:CounterpartyTaxId|31.12.2024|dem:CounterpartyAxis=ООО Бета|||7709876543|RCV:010.2:2",
    "dem:ReceivableAmount|31.12.2024|dem:CounterpartyAxis=ООО Альфа|RUB|0|300|RCV:010.1:3",
    "dem:ReceivableAmount|31.12.2024|dem:CounterpartyAxis=ООО Бета|RUB|0|200|RCV:010.2:3",
    "dem:ReceivableDueDate|31.12.2024|dem:CounterpartyAxis=ООО Альфа|||2025-06-30|RCV:010.1:4",
};

const Lines kMarkedBAL = {
    "dem:CurrentLiabilities|31.12.2024||RUB|0|2000|BAL:080:3",
    "dem:Equity|31.12.2024||RUB|0|1000|BAL:060:3",
    "dem:FixedAssets|31.12.2024||RUB|0|1500|BAL:010:3",
};

TEST_F(SourceImportsEndToEnd, XmlMarkedTablesByKeyAttributesAndVariants) {
  if (!Ready()) GTEST_SKIP();
  Run(XmlTask(kMarkedTemplates, kMarkedData));
  EXPECT_EQ(Facts("RCV"), kMarkedRCV);
  EXPECT_EQ(Facts("BAL"), kMarkedBAL);
  EXPECT_TRUE(Logged("Загрузка данных в модель RCV завершена"));
  EXPECT_TRUE(Logged("Загрузка данных в модель BAL завершена"));
}

// A markedtable the template cannot place stops the file with the reason;
// the model it was loading keeps what it held, the models before it are
// saved.
TEST_F(SourceImportsEndToEnd, XmlMarkedTableTheTemplateCannotPlace) {
  if (!Ready()) GTEST_SKIP();
  struct TCase {
    const char* Name;
    std::string Data;
    const char* Failed;  // the model whose load fails
    std::string Message;
  };
  // The file first loads the other model, then fails in the second form.
  const std::string debtors =
      "<form id=\"rcv\"><markedtable id=\"debtor\" name=\"ООО Дельта\"><line id=\"D\"><col id=\"sum\">40</col>"
      "</line></markedtable></form>";
  const std::string assets =
      "<form id=\"fin\"><markedtable id=\"side\" part=\"assets\"><line id=\"FA\"><col id=\"now\">1600</col></line>"
      "</markedtable>";
  const TCase cases[] = {
      {"no key attribute",
       assets + "</form><form id=\"rcv\"><markedtable id=\"debtor\" name=\"ООО Гамма\"><line id=\"D\">"
                "<col id=\"sum\">5</col></line></markedtable>"
                "<markedtable id=\"debtor\"><line id=\"D\"><col id=\"sum\">9</col></line></markedtable></form>",
       "RCV",
       "Загрузка данных модели RCV прервана ошибкой: у элемента markedtable debtor нет атрибута name со значением "
       "открытой оси dem:CounterpartyAxis"},
      {"no variant for the value",
       debtors + assets + "<markedtable id=\"side\" part=\"equity\"><line id=\"EQ\"><col id=\"now\">9</col></line>"
                          "</markedtable></form>",
       "BAL",
       "Загрузка данных модели BAL прервана ошибкой: для элемента markedtable side с атрибутом part = equity в "
       "шаблоне нет варианта таблицы"},
      {"no attribute choosing the variant",
       debtors + assets + "<markedtable id=\"side\"><line id=\"EQ\"><col id=\"now\">9</col></line></markedtable></form>",
       "BAL",
       "Загрузка данных модели BAL прервана ошибкой: у элемента markedtable side нет атрибута part, по которому "
       "шаблон выбирает вариант таблицы"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Run(XmlTask(kMarkedTemplates, kMarkedData));
    view_.Logged.clear();
    RunAsTask(XmlTask(kMarkedTemplates, c.Data));
    EXPECT_TRUE(Logged(c.Message)) << ::testing::PrintToString(view_.Logged);
    EXPECT_FALSE(Logged(std::string("Загрузка данных в модель ") + c.Failed + " завершена"));
    const bool debtorsFailed = std::string(c.Failed) == "RCV";
    EXPECT_EQ(Facts(c.Failed), debtorsFailed ? kMarkedRCV : kMarkedBAL);
    EXPECT_EQ(Facts(debtorsFailed ? "BAL" : "RCV"),
              debtorsFailed
                  ? Lines{"dem:FixedAssets|31.12.2024||RUB|0|1600|BAL:010:3"}
                  : Lines{"dem:ReceivableAmount|31.12.2024|dem:CounterpartyAxis=ООО Дельта|RUB|0|40|RCV:010.1:3"});
  }
}

// The demo with one more page: revenue and cost of sales of the year by
// sales segment, the segments an open axis of columns between the codes
// and the totals; a segment's key cell uses the list named by the axis.
class SegmentImportEndToEnd : public SourceImportsEndToEnd {
 protected:
  std::string ConfigurationFolder() override {
    const std::filesystem::path folder = folders_ / "config";
    std::filesystem::copy(testing::DemoFolder(), folder, std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(std::string(TARQ_TEST_DATA) + "/xmlimport/seg.xmlm", folder / "forms" / "seg.xmlm");
    const std::filesystem::path structure = folder / "structure.xml";
    std::ifstream in(structure, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("<form key=\"RCV\"");
    if (at != std::string::npos)
      text.insert(at, "<form key=\"SEG\" xmlm=\"forms/seg.xmlm\" caption=\"Segments\"/>\r\n        ");
    std::ofstream(structure, std::ios::binary | std::ios::trunc) << text;
    return folder.string();
  }
};

// Columns inside a fixed taxis go to the column item whose key holds the
// taxis value: the empty template item takes the first segment, a new item
// the second; the total column beyond them is found again where it moved.
TEST_F(SegmentImportEndToEnd, XmlColumnsOfFixedOpenAxisItems) {
  if (!Ready()) GTEST_SKIP();
  Run(XmlTask("<model id=\"SEG\"><form id=\"sales\"><table id=\"segments\">"
              "<line source=\"REV\" id=\"110\"/><line source=\"COST\" id=\"120\"/><col source=\"total\" id=\"4\"/>"
              "<taxis source=\"Розница\" id=\"dem:SegmentAxis\" sourceType=\"fixed\"><col source=\"retail\" id=\"3\"/>"
              "</taxis>"
              "<taxis source=\"Опт\" id=\"dem:SegmentAxis\" sourceType=\"fixed\"><col source=\"wholesale\" id=\"3\"/>"
              "</taxis></table></form></model>",
              "<form id=\"sales\"><table id=\"segments\">"
              "<line id=\"REV\"><col id=\"total\">900</col><col id=\"retail\">600</col>"
              "<col id=\"wholesale\">300</col></line>"
              "<line id=\"COST\"><col id=\"wholesale\">200</col><col id=\"total\">500</col>"
              "<col id=\"retail\">300</col></line>"
              "</table></form>"));
  EXPECT_EQ(Facts("SEG"), (Lines{
                              "dem:CostOfSales|01.01.2024 31.12.2024|dem:SegmentAxis=Опт|RUB|0|200|SEG:120:3.2",
                              "dem:CostOfSales|01.01.2024 31.12.2024|dem:SegmentAxis=Розница|RUB|0|300|SEG:120:3.1",
                              "dem:CostOfSales|01.01.2024 31.12.2024||RUB|0|500|SEG:120:4",
                              "dem:Revenue|01.01.2024 31.12.2024|dem:SegmentAxis=Опт|RUB|0|300|SEG:110:3.2",
                              "dem:Revenue|01.01.2024 31.12.2024|dem:SegmentAxis=Розница|RUB|0|600|SEG:110:3.1",
                              "dem:Revenue|01.01.2024 31.12.2024||RUB|0|900|SEG:110:4",
                          }));
  EXPECT_TRUE(Logged("Загрузка данных в модель SEG завершена"));
}

}  // namespace
}  // namespace tarq
