#include "app/import/xmldataimport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/import/xmlimporttemplates.h"
#include "core/hashtree.h"
#include "tests/platform/answershapes.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

// The runner's side: grids made from the demo's forms (and a form of
// nested open axes), the facts and value texts of a saved grid kept per
// model.
class TDemoHost : public IXMLImportHost {
 public:
  std::vector<std::string> Lines;
  std::map<std::string, std::vector<std::string>> Saved;
  std::map<std::string, std::string> SavedTexts;

  std::vector<std::string> Errors;

  void Log(const std::string& text) override { Lines.push_back(text); }
  void LogError(const std::string& text) override {
    Errors.push_back(text);
    Log(text);
  }
  void ProcessMessages() override {}
  void PrepareGrid(TXBRLRepGrid& grid, const std::string& model, TPasteMode) override {
    if (model == "NEST") {
      // The open axis A owning a list of B, its columns coded 1 and 2.
      grid.LoadFromXMLString(kRowsForm);
      grid.RepCol(1)->Prefix = "1";
      grid.RepCol(2)->Prefix = "2";
    } else {
      grid.LoadFromXMLFile(DemoForm(model == "BAL" ? "bal.xmlm" : model == "PNL" ? "pnl.xmlm" : "rcv.xmlm"));
    }
    grid.Entity = "http://www.cbr.ru#1234567890123";
    grid.modelId = model;
    grid.SetDefaultPeriod("31.12.2024");
    grid.SetWorkMode(wmWork);
  }
  bool SaveGrid(TXBRLRepGrid& grid) override {
    TInstance instance;
    grid.SaveFacts(instance, false);
    Saved[grid.modelId] = FactRecords(instance);
    SavedTexts[grid.modelId] = ValueTexts(grid);
    return true;
  }
  bool HasModel(const std::string& model) override { return !Missing.contains(model); }

  // Models the period lacks.
  std::set<std::string> Missing;
};

class TMemoryPlace : public IXMLImportOptionsPlace {
 public:
  std::string Disk;
  std::string FileName() const override { return "demo.xmlp"; }
  bool ConfiguratorMode() const override { return false; }
  bool OnLockServer() const override { return false; }
  bool ReadDisk(std::string& text) override {
    text = Disk;
    return true;
  }
  std::string ReadStorage() override { return ""; }
  void WriteDisk(const std::string&) override {}
  void WriteStorage(const std::string&) override {}
};

class XMLDataImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    folder_ = std::filesystem::temp_directory_path() / ("tarq-xmlimport-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    SetScreenCanvasMaker(nullptr);
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::vector<std::string> With(const std::vector<std::string>& records, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& record : records)
      if (record.find(part) != std::string::npos) found.push_back(record);
    return found;
  }

  std::filesystem::path folder_;
};

TEST_F(XMLDataImportTest, LinesAndColumnsThroughTheDemoTemplate) {
  TMemoryPlace place;
  place.Disk =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<options>"
      "<model id=\"BAL\"><form id=\"balance\">"
      "<table id=\"assets\"><line source=\"FA\" id=\"010\"/><line source=\"CASH\" id=\"040\"/>"
      "<col source=\"now\" id=\"3\"/><col source=\"before\" id=\"4\"/></table>"
      "<table id=\"equity\"><col source=\"now\" id=\"3\"/></table>"
      "</form></model></options>";
  const std::string data = Write("data.xml",
                                 "<?xml version=\"1.0\" encoding=\"utf-8\"?><data><form id=\"balance\">"
                                 "<table id=\"assets\">"
                                 "<line id=\"FA\"><col id=\"now\">1500</col><col id=\"before\">1400</col></line>"
                                 "<line id=\"CASH\"><col id=\"now\">-</col><col id=\"before\">50</col></line>"
                                 "<line id=\"NONE\"><col id=\"now\">7</col></line>"
                                 "</table>"
                                 // Line identifiers that are the row codes without their
                                 // leading zero.
                                 "<table id=\"equity\"><line id=\"60\"><col id=\"now\">1000</col></line></table>"
                                 "</form><form id=\"other\"><table id=\"t\"><line id=\"1\"><col id=\"now\">1</col>"
                                 "</line></table></form></data>");
  TDemoHost host;
  ImportXMLFile(host, place, data);
  ASSERT_EQ(host.Saved.size(), 1u);
  EXPECT_EQ(host.Saved["BAL"], (std::vector<std::string>{
                                   "dem:Cash|31.12.2023||RUB|0|50|BAL:040:4",
                                   "dem:Equity|31.12.2024||RUB|0|1000|BAL:060:3",
                                   "dem:FixedAssets|31.12.2023||RUB|0|1400|BAL:010:4",
                                   "dem:FixedAssets|31.12.2024||RUB|0|1500|BAL:010:3",
                               }));
  const auto logged = [&host](const std::string& line) {
    return std::find(host.Lines.begin(), host.Lines.end(), line) != host.Lines.end();
  };
  EXPECT_TRUE(logged("Ошибка: модель для формы other и таблицы (списка) t не найдена. Данные этой таблицы "
                     "не будут загружаться (файл " + data + ")"));
  EXPECT_TRUE(logged("Загрузка данных в модель BAL завершена"));
  // The line NONE has no row of the model.
  EXPECT_TRUE(logged("Предупреждение: не загружено значений файла " + data +
                     ", для которых в шаблоне импорта нет строки или графы модели: 1"));
  EXPECT_EQ(host.Lines.back().rfind("Загрузка файла " + data + " завершена. (", 0), 0u);
}

// Elements in a namespace of the file's own are read by their local names;
// the values no template line or column places are counted in one warning.
TEST_F(XMLDataImportTest, PrefixedElementsAreReadAndUnplacedValuesCounted) {
  TMemoryPlace place;
  place.Disk =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<options>"
      "<model id=\"BAL\"><form id=\"balance\"><table id=\"assets\"><line source=\"FA\" id=\"010\"/>"
      "<col source=\"now\" id=\"3\"/></table></form></model></options>";
  const std::string data = Write("prefixed.xml",
                                 "<r:report xmlns:r=\"urn:x\"><r:form id=\"balance\"><r:table id=\"assets\">"
                                 "<r:line id=\"FA\"><r:col id=\"now\">1500</r:col><r:col id=\"nope\">3</r:col>"
                                 "</r:line><r:line id=\"ZZ\"><r:col id=\"now\">7</r:col></r:line>"
                                 "<r:col id=\"now\">8</r:col></r:table></r:form></r:report>");
  TDemoHost host;
  ImportXMLFile(host, place, data);
  EXPECT_TRUE(host.Errors.empty()) << ::testing::PrintToString(host.Errors);
  EXPECT_EQ(host.Saved["BAL"], (std::vector<std::string>{"dem:FixedAssets|31.12.2024||RUB|0|1500|BAL:010:3"}));
  EXPECT_NE(std::find(host.Lines.begin(), host.Lines.end(),
                      "Предупреждение: не загружено значений файла " + data +
                          ", для которых в шаблоне импорта нет строки или графы модели: 3"),
            host.Lines.end())
      << ::testing::PrintToString(host.Lines);
}

// A file whose data no template can take is no success: a model the period
// lacks, a file without tables and damaged templates are errors, named with
// the file, and nothing is saved.
TEST_F(XMLDataImportTest, AnImportThatCanStoreNothingIsAnError) {
  const std::string templates =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<options>"
      "<model id=\"XYZ\"><form id=\"balance\"><table id=\"assets\"><line source=\"FA\" id=\"010\"/>"
      "<col source=\"now\" id=\"3\"/></table></form></model></options>";
  const std::string data = Write("data.xml",
                                 "<report><form id=\"balance\"><table id=\"assets\"><line id=\"FA\">"
                                 "<col id=\"now\">1500</col></line></table></form></report>");
  const std::string noTables = Write("notables.xml", "<report><sheet id=\"balance\"><row id=\"FA\">1500</row>"
                                                     "</sheet></report>");
  struct Case {
    const char* Name;
    std::string Templates;
    std::string File;
    std::string Error;
  };
  const std::vector<Case> cases = {
      {"model the period lacks", templates, data,
       "Ошибка: модель XYZ, указанная в шаблоне импорта для формы balance и таблицы (списка) assets, отсутствует в "
       "текущем периоде. Данные этой таблицы не будут загружаться (файл " + data + ")"},
      {"no tables", templates, noTables,
       "В файле " + noTables + " нет ни одного элемента table, list или markedtable внутри элемента form: данные не "
       "загружены"},
      {"damaged templates", "<options><model id=\"BAL\">", data,
       "Файл шаблонов импорта XML \"demo.xmlp\" не может быть прочитан: файл поврежден: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryPlace place;
    place.Disk = c.Templates;
    TDemoHost host;
    host.Missing = {"XYZ"};
    ImportXMLFile(host, place, c.File);
    ASSERT_EQ(host.Errors.size(), 1u) << ::testing::PrintToString(host.Lines);
    EXPECT_EQ(host.Errors[0].rfind(c.Error, 0), 0u) << host.Errors[0];
    EXPECT_TRUE(host.Saved.empty());
  }
}

// An empty file to import is said to be empty, by its name.
TEST_F(XMLDataImportTest, AnEmptyFileIsSaidToBeEmpty) {
  TMemoryPlace place;
  place.Disk =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<options>"
      "<model id=\"BAL\"><form id=\"balance\"><table id=\"assets\"><line source=\"FA\" id=\"010\"/>"
      "<col source=\"now\" id=\"3\"/></table></form></model></options>";
  const std::string data = Write("empty.xml", "");
  TDemoHost host;
  std::string said;
  try {
    ImportXMLFile(host, place, data);
  } catch (const std::exception& e) {
    said = e.what();
  }
  for (const std::string& line : host.Lines) said += "\n" + line;
  EXPECT_NE(said.find(data + ": Документ пуст"), std::string::npos) << said;
  EXPECT_TRUE(host.Saved.empty());
}

// What an import of the data file says, by its error and its lines, with
// a template of one table that takes the line FA's value "now".
std::string ImportSaid(TDemoHost& host, const std::string& data) {
  TMemoryPlace place;
  place.Disk =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<options>"
      "<model id=\"BAL\"><form id=\"balance\"><table id=\"assets\"><line source=\"FA\" id=\"010\"/>"
      "<col source=\"now\" id=\"3\"/></table></form></model></options>";
  std::string said;
  try {
    ImportXMLFile(host, place, data);
  } catch (const std::exception& e) {
    said = e.what();
  }
  for (const std::string& line : host.Lines) said += "\n" + line;
  return said;
}

// A data file is the user's, from outside: one that would cost more than
// its bytes (an element of more attributes than any real file carries) is
// refused in the user's words, and nothing of it is stored.
TEST_F(XMLDataImportTest, AFileThatWouldCostMoreThanItsBytesIsRefused) {
  std::string attributes;
  for (int i = 0; i < 300; ++i) attributes += " a" + std::to_string(i) + "=\"1\"";
  const std::string data = Write("wide.xml", "<balance><assets" + attributes + "><FA now=\"1\"/></assets></balance>");
  TDemoHost host;
  const std::string said = ImportSaid(host, data);
  EXPECT_NE(said.find(test::kAttributesRefused), std::string::npos) << said;
  EXPECT_TRUE(host.Saved.empty());
}

// A data file with a document type is refused at once, whatever its
// declarations would cost, and nothing of it is stored; so is one whose
// comments hold quotes before an element of too many attributes.
TEST_F(XMLDataImportTest, AFileWithADocumentTypeIsRefusedAtOnce) {
  const std::string root =
      "<report><form id=\"balance\"><table id=\"assets\"><line id=\"FA\"><col id=\"now\">1500</col></line>"
      "</table></form></report>";
  {
    TDemoHost host;
    ImportSaid(host, Write("plain.xml", root));
    ASSERT_FALSE(host.Saved.empty()) << "the file without a document type is stored";
  }
  for (const test::TAnswerShape& shape : test::RefusedAtOnce("<?xml version=\"1.0\"?>\r\n", root)) {
    SCOPED_TRACE(shape.Name);
    TDemoHost host;
    const std::string said = ImportSaid(host, Write("typed.xml", shape.Xml));
    EXPECT_NE(said.find(shape.Refusal), std::string::npos) << said;
    EXPECT_TRUE(host.Saved.empty());
  }
}

// Each line of a list table is a new open-axis item; the summary line goes
// to its own row; a table two templates cover is read for both, the file
// being read a second time.
TEST_F(XMLDataImportTest, ListsSummariesAndSharedTables) {
  TMemoryPlace place;
  place.Disk =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<options>"
      "<model id=\"RCV\"><form id=\"rcv\"><table id=\"debtors\" sourceType=\"table2list\">"
      "<line source=\"010\"/><col source=\"name\" id=\"1\"/><col source=\"inn\" id=\"2\"/>"
      "<col source=\"sum\" id=\"3\"/><col source=\"due\" id=\"4\"/>"
      "<summary source=\"090\"><col source=\"total\" id=\"3\"/><col source=\"x\" id=\"9\"/></summary>"
      "</table></form></model>"
      "<model id=\"BAL\"><form id=\"fin\"><table id=\"t\"><line source=\"L\" id=\"010\"/>"
      "<col source=\"v\" id=\"3\"/></table></form></model>"
      "<model id=\"PNL\"><form id=\"fin\"><table id=\"t\"><line source=\"L\" id=\"110\"/>"
      "<col source=\"v\" id=\"3\"/></table></form></model>"
      "</options>";
  const std::string data = Write("list.xml",
                                 "<?xml version=\"1.0\" encoding=\"utf-8\"?><data>"
                                 "<form id=\"rcv\"><table id=\"debtors\">"
                                 "<line id=\"a\"><col id=\"name\">ООО Альфа</col><col id=\"inn\">7701234567</col>"
                                 "<col id=\"sum\">300</col><col id=\"due\">@period</col></line>"
                                 "<line id=\"b\"><col id=\"name\">ООО Бета</col><col id=\"inn\">7709876543</col>"
                                 "<col id=\"sum\">200</col></line>"
                                 "<summary><col id=\"total\">500</col></summary>"
                                 "</table></form>"
                                 "<form id=\"fin\"><table id=\"t\"><line id=\"L\"><col id=\"v\">42</col></line>"
                                 "</table></form></data>");
  TDemoHost host;
  ImportXMLFile(host, place, data);
  EXPECT_EQ(host.Saved["RCV"],
            (std::vector<std::string>{
                "dem:CounterpartyTaxId|31.12.2024|dem:CounterpartyAxis=ООО Альфа|||7701234567|RCV:010.1:2",
                "dem:CounterpartyTaxId|31.12.2024|dem:CounterpartyAxis=ООО Бета|||7709876543|RCV:010.2:2",
                "dem:ReceivableAmount|31.12.2024|dem:CounterpartyAxis=ООО Альфа|RUB|0|300|RCV:010.1:3",
                "dem:ReceivableAmount|31.12.2024|dem:CounterpartyAxis=ООО Бета|RUB|0|200|RCV:010.2:3",
                // "@period" is the date the grid's period gives "@date".
                "dem:ReceivableDueDate|31.12.2024|dem:CounterpartyAxis=ООО Альфа|||2024-12-31|RCV:010.1:4",
                "dem:Receivables|31.12.2024||RUB|0|500|RCV:090:3",
            }));
  EXPECT_EQ(host.Saved["BAL"], (std::vector<std::string>{"dem:FixedAssets|31.12.2024||RUB|0|42|BAL:010:3"}));
  EXPECT_EQ(host.Saved["PNL"],
            (std::vector<std::string>{"dem:Revenue|01.01.2024 31.12.2024||RUB|0|42|PNL:110:3"}));
  for (const char* model : {"RCV", "BAL", "PNL"})
    EXPECT_NE(std::find(host.Lines.begin(), host.Lines.end(),
                        std::string("Загрузка данных в модель ") + model + " завершена"),
              host.Lines.end())
        << model;
}

// Markedtables of nested open axes: the outer key finds or adds its item,
// the inner key its item within it; lines are looked for in the item the
// keys chose.
TEST_F(XMLDataImportTest, MarkedTablesOfNestedOpenAxes) {
  TMemoryPlace place;
  place.Disk =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<options>"
      "<model id=\"NEST\"><form id=\"f\"><markedtable id=\"m\">"
      "<taxis source=\"a\" id=\"A\" sourceType=\"xml_param_name\"/><taxis source=\"b\" id=\"B\" "
      "sourceType=\"xml_param_name\"/>"
      "<line source=\"X\" id=\"010\"/><line source=\"Y\" id=\"011\"/><col source=\"v\" id=\"2\"/>"
      "</markedtable></form></model></options>";
  const auto marked = [](const char* a, const char* b, const std::string& lines) {
    return std::string("<markedtable id=\"m\" a=\"") + a + "\" b=\"" + b + "\">" + lines + "</markedtable>";
  };
  const auto line = [](const char* id, const char* value) {
    return std::string("<line id=\"") + id + "\"><col id=\"v\">" + value + "</col></line>";
  };
  const std::string data = Write("nested.xml", "<data><form id=\"f\">" + marked("P", "p1", line("X", "1") + line("Y", "11")) +
                                                   marked("P", "p2", line("Y", "12")) +
                                                   marked("Q", "q1", line("X", "2") + line("Y", "21")) +
                                                   marked("P", "p1", line("Y", "111")) + "</form></data>");
  TDemoHost host;
  ImportXMLFile(host, place, data);
  EXPECT_EQ(host.SavedTexts["NEST"], "||P;1;|p1;111;|p2;12;|Q;2;|q1;21;|");
}

}  // namespace
}  // namespace tarq
