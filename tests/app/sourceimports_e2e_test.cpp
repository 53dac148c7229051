// The workbook and XML imports through the import runner on the demo
// configuration and the real runtime: workbooks LibreOffice wrote and an XML
// data file with its template stored as the demo models' facts.
#include "app/sourceimports.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/dataimport.h"
#include "app/xmlimporttemplates.h"
#include "core/instance.h"
#include "runtime/facade.h"
#include "runtime/structure.h"
#include "tests/editor/registryenv.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

using Lines = std::vector<std::string>;

class TLoggedView : public IDataImportView {
 public:
  void ShowWindow() override {}
  void RunningChanged(bool) override {}
  void LogCleared() override {}
  void LineLogged(const std::string& line) override { Logged.push_back(line); }
  void ProgressChanged(int, int) override {}
  Lines Logged;
};

std::string Workbook(const std::string& name) { return std::string(TARQ_TEST_DATA) + "/workbook/" + name; }

class SourceImportsEndToEnd : public test::RegistryEnvironment {
 protected:
  void SetUp() override {
    RegistryEnvironment::SetUp();
    if (!Ready()) return;
    InstallSourceImports();
    runner_ = std::make_unique<TdataImportFrm>(registry_.get(), [this] { return facade_.get(); });
    runner_->ModelPauseMs = 0;
    runner_->View = &view_;
  }
  void TearDown() override {
    runner_.reset();
    SetWorkbookImport(nullptr);
    SetXmlImport(nullptr);
    RegistryEnvironment::TearDown();
  }
  void Run(const TImportTask& task) {
    TStringList lines;
    lines.Add(task.Line());
    runner_->Execute(lines);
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
    Run({Workbook(file), "page", "", "", "", "space", "import", "true"});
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
  Run({Workbook("import.xlsx"), "model", "PNL", "", "", "color", "import", ""});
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

}  // namespace
}  // namespace tarq
