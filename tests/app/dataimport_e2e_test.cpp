// The import runner on the demo configuration and the real runtime: the
// demo's sample files (a positional windows-1251 text, a UTF-8 text of
// numbered lines under a "model=" instruction and a UTF-8 CSV file into the
// open axis of the debtors) stored as facts; malformed files reported line
// by line with nothing of their model saved; the import sources list of the
// data place.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "app/import/dataimport.h"
#include "app/programentry.h"
#include "core/fact.h"
#include "core/instance.h"
#include "platform/sysutils.h"
#include "runtime/messagehook.h"
#include "tests/editor/registryenv.h"

namespace tarq {
namespace {

using Lines = std::vector<std::string>;

// Every line the runner logged, over all sources.
class TNotingView : public IDataImportView {
 public:
  void ShowWindow() override { ++Shown; }
  void RunningChanged(bool running) override { Running.push_back(running); }
  void LogCleared() override {}
  void LineLogged(const std::string& line) override { Logged.push_back(line); }
  void ProgressChanged(int, int) override {}

  int Shown = 0;
  std::vector<bool> Running;
  Lines Logged;
};

// Builds the path of a demo sample file by going two folders up from the test data directory, so
// the tests read the same files the demo ships with.
std::string DemoImport(const std::string& name) {
  return std::string(TARQ_TEST_DATA) + "/../../demo/import/" + name;
}

class DataImportEndToEnd : public test::RegistryEnvironment {
 protected:
  // When the registry environment is not ready this returns before a runner is made, leaving
  // runner_ null.
  void SetUp() override {
    RegistryEnvironment::SetUp();
    if (!Ready()) return;
    // The runner receives the facade through a lambda that reads facade_ each time it is called,
    // not a pointer fixed at construction.
    runner_ = std::make_unique<TdataImportFrm>(registry_.get(), [this] { return facade_.get(); });
    runner_->ModelPauseMs = 0;
    runner_->View = &view_;
  }
  void TearDown() override {
    // The runner is destroyed before the base teardown because it holds registry_ and a lambda
    // reading facade_, and must not outlive either.
    runner_.reset();
    RegistryEnvironment::TearDown();
  }

  // Each task is turned into one line and all lines go to a single Execute call, so several tasks
  // form one run: one window shown and one true/false pair of running states.
  void Run(const std::vector<TImportTask>& tasks) {
    TStringList lines;
    for (const TImportTask& task : tasks) lines.Add(task.Line());
    runner_->Execute(lines);
  }

  // The model's stored facts: "concept|period|typed member|value", sorted.
  Lines Facts(const std::string& model) {
    // The facts of every context are gathered at the number of the instance's read version.
    TInstance instance;
    facade_->GetXbrl(model, instance, 0, nullptr);
    TReadVersion version(instance);
    TFactsList list;
    THashNodesList contexts;
    instance.Contexts.GetNodeList(contexts);
    for (THashNode* context : contexts) instance.GetContextFacts(version.Number(), context->GetName(), list, "");
    Lines records;
    for (int i = 0; i < list.Count(); ++i) {
      const TFact& fact = *list.GetItem(i);
      const TContext* context = instance.FindContext(fact.GetContextRef());
      // A fact whose context cannot be found gets "?" as its period and an empty scenario, so it
      // still shows up in the comparison.
      records.push_back(fact.GetConcept() + "|" + (context ? context->Period.GetText() : "?") + "|" +
                        (context ? context->Scenario.GetText() : "") + "|" + fact.GetValue());
    }
    // Sorting makes the comparisons independent of the order in which the instance holds contexts
    // and facts.
    std::sort(records.begin(), records.end());
    return records;
  }

  // The lines logged since the last call, dates and times as "(…)".
  Lines Logged() {
    // Matches a parenthesised text that starts with a dd.mm.yyyy date, for example "(05.03.2024
    // 10:11:12)", which then becomes "(…)"; this keeps the expected lines free of the run's clock.
    static const std::regex time(R"(\(\d\d\.\d\d\.\d{4}[^)]*\))");
    Lines lines;
    for (const std::string& line : view_.Logged) lines.push_back(std::regex_replace(line, time, "(…)"));
    // Clearing the view makes the next call return only lines logged after this one.
    view_.Logged.clear();
    return lines;
  }

  // The file is written in binary, so "\r\n" line ends and raw bytes reach the runner unchanged. A
  // second write under the same name overwrites the file.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (folders_ / name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  TNotingView view_;
  std::unique_ptr<TdataImportFrm> runner_;
};

// Names the model BAL directly in the task and reads the file as windows-1251, with tab-separated
// columns.
const TImportTask kBalance{DemoImport("bal.txt"), "model", "BAL", "win1251", "tab", "", "import", ""};
// Gives no model; the model is taken from a "model=" line inside the UTF-8 file.
const TImportTask kResults{DemoImport("pnl.txt"), "instruction", "", "utf8", "tab", "", "import", "true"};
const TImportTask kDebtors{DemoImport("rcv.csv"), "model", "RCV", "utf8", "csv", "", "import", ""};

// The facts of the demo balance file; later tests compare against them to show that a failed run
// left the model as it was.
const Lines kBalanceFacts = {
    "dem:Cash|31.12.2023||180",
    "dem:Cash|31.12.2024||250",
    "dem:CompanyName|31.12.2024||ООО «Ромашка»",
    "dem:CurrentLiabilities|31.12.2023||500",
    "dem:CurrentLiabilities|31.12.2024||600",
    "dem:Equity|31.12.2023||700",
    "dem:Equity|31.12.2024||900",
    "dem:FixedAssets|31.12.2023||1000",
    "dem:FixedAssets|31.12.2024||1200",
    "dem:Inventories|31.12.2023||300",
    "dem:Inventories|31.12.2024||350",
    "dem:LegalForm|31.12.2024||01",
    "dem:NoncurrentLiabilities|31.12.2023||350",
    "dem:NoncurrentLiabilities|31.12.2024||400",
    "dem:Receivables|31.12.2024||800",
};

// All three demo files go through one run, with a different model for each.
TEST_F(DataImportEndToEnd, TheDemoSampleFilesAreStoredAsTheirFacts) {
  Run({kBalance, kResults, kDebtors});
  EXPECT_EQ(Logged(), (Lines{"Загрузка файла: " + kBalance.Path + " (…)",
                             "Выбрана модель: BAL",
                             "Файл открыт",
                             "\tзагрузка данных для модели BAL...",
                             "\tпроверка уникальности...",
                             "\tсохраняем данные модели BAL",
                             "Загрузка данных модели завершена: BAL (…)",
                             "Загрузка файла: " + kResults.Path + " (…)",
                             "Файл открыт",
                             "Со строки 1 выбрана модель: PNL",
                             "\tзагрузка данных для модели PNL...",
                             "\tпроверка уникальности...",
                             "\tсохраняем данные модели PNL",
                             "Загрузка данных модели завершена: PNL (…)",
                             "Загрузка файла: " + kDebtors.Path + " (…)",
                             "Выбрана модель: RCV",
                             "Файл открыт",
                             "\tзагрузка данных для модели RCV...",
                             "\tпроверка уникальности...",
                             "\tсохраняем данные модели RCV",
                             "Загрузка данных модели завершена: RCV (…)"}));
  EXPECT_EQ(Facts("BAL"), kBalanceFacts);
  EXPECT_EQ(Facts("PNL"), (Lines{"dem:CostOfSales|01.01.2023 31.12.2023||2800",
                                 "dem:CostOfSales|01.01.2024 31.12.2024||3100",
                                 "dem:IncomeTax|01.01.2023 31.12.2023||300",
                                 "dem:IncomeTax|01.01.2024 31.12.2024||-350",
                                 "dem:OtherExpenses|01.01.2023 31.12.2023||60",
                                 "dem:OtherExpenses|01.01.2024 31.12.2024||80",
                                 "dem:Revenue|01.01.2023 31.12.2023||4200",
                                 "dem:Revenue|01.01.2024 31.12.2024||5000"}));
  // The debtors' facts carry the typed member of the counterparty axis as their scenario. The
  // receivables total has no scenario, which is why it sorts last.
  EXPECT_EQ(Facts("RCV"), (Lines{"dem:CounterpartyTaxId|31.12.2024|dem:CounterpartyAxis=АО Дельта|7704567890",
                                 "dem:CounterpartyTaxId|31.12.2024|dem:CounterpartyAxis=ООО \"Гамма\"|7703456789",
                                 "dem:ReceivableAmount|31.12.2024|dem:CounterpartyAxis=АО Дельта|-200",
                                 "dem:ReceivableAmount|31.12.2024|dem:CounterpartyAxis=ООО \"Гамма\"|1000",
                                 "dem:ReceivableDueDate|31.12.2024|dem:CounterpartyAxis=ООО \"Гамма\"|2025-12-31",
                                 "dem:Receivables|31.12.2024||800"}));
  // Across all three sources the window is shown once and the running flag is set once and cleared
  // once. The progress position ends at 3, one step per source.
  EXPECT_EQ(view_.Shown, 1);
  EXPECT_EQ(view_.Running, (std::vector<bool>{true, false}));
  EXPECT_EQ(runner_->ProgressPosition, 3);
}

// An amount in roubles past 2^31 is an ordinary whole number, stored as it
// was given; one past what 64 bits hold is refused as no whole number.
TEST_F(DataImportEndToEnd, AnAmountPastThirtyTwoBitsIsStoredWhole) {
  // The balance file is read as raw bytes so its windows-1251 text stays as it is.
  std::ifstream in(kBalance.Path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Case {
    const char* Given;
    const char* Stored;  // the fact of the fixed assets at the end of 2024 ("": none)
    Lines Refused;
  };
  const Case cases[] = {
      {"3 000 000 000", "dem:FixedAssets|31.12.2024||3000000000", {}},
      {"9223372036854775807", "dem:FixedAssets|31.12.2024||9223372036854775807", {}},
      {"99999999999999999999", "",
       {"Значение \"99999999999999999999\" в текстовом файле (стр. 4, кол. 1) недопустимо для модели (требуется: "
        "точное число; строка в форме 010, графа 3) и пропущено при импорте"}},
  };
  // Each case starts again from the unchanged bytes, so only one value differs from the demo file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Given);
    std::string given = bytes;
    // This is the fixed-assets row with 1 200 for 2024 and 1 000 for 2023. Replacing 5 characters
    // changes only "1 200", so the 2023 fact stays 1000.
    const size_t at = given.find("1 200\t1 000");
    ASSERT_NE(at, std::string::npos);
    given.replace(at, 5, c.Given);
    TImportTask task = kBalance;
    // Every case writes the same file name, overwriting the previous case's file.
    task.Path = Write("large.txt", given);
    Run({task});
    const Lines logged = Logged();
    Lines refused;
    for (const std::string& line : logged)
      if (line.starts_with("Значение")) refused.push_back(line);
    EXPECT_EQ(refused, c.Refused);
    const Lines facts = Facts("BAL");
    Lines fixed;
    for (const std::string& fact : facts)
      if (fact.starts_with("dem:FixedAssets|31.12.2024")) fixed.push_back(fact);
    // An empty Stored value expects no 2024 fixed-assets fact at all. The refused run is still
    // saved, and it no longer holds the value a previous case stored.
    EXPECT_EQ(fixed, std::string(c.Stored).empty() ? Lines{} : Lines{c.Stored});
  }
}

TEST_F(DataImportEndToEnd, MalformedFilesAreReportedLineByLineAndNothingOfTheirModelIsSaved) {
  // A good import first sets the facts the failing cases must leave untouched; the following
  // Logged call discards its lines.
  Run({kBalance});
  ASSERT_EQ(Facts("BAL"), kBalanceFacts);
  Logged();
  // Lowers the size limit so the 65-byte file in the "too large" case exceeds it by one byte.
  runner_->MaxFileBytes = 64;
  const std::string missing = (folders_ / "missing.txt");
  struct Case {
    const char* Name;
    TImportTask Task;
    Lines Log;
  };
  const std::vector<Case> cases = {
      {"missing file", {missing, "model", "BAL", "win1251", "tab", "", "import", ""},
       {"Загрузка файла: " + missing + " (…)", "Файл не найден: " + missing}},
      {"no model", {Write("nomodel.txt", "1\t2\r\n"), "model", "", "win1251", "tab", "", "import", ""},
       {"Загрузка файла: " + (folders_ / "nomodel.txt") + " (…)",
        "Не задана модель для файла: " + (folders_ / "nomodel.txt")}},
      {"unknown model", {Write("unknown.txt", "1\t2\r\n"), "model", "NONE", "win1251", "tab", "", "import", ""},
       {"Загрузка файла: " + (folders_ / "unknown.txt") + " (…)", "Неизвестная модель: NONE",
        "Файл открыт"}},
      {"unknown instruction",
       {Write("instruction.txt", "1\t2\r\nmodel=XYZ\r\n3\t4\r\nmodel=\r\n5\r\n"), "instruction", "", "win1251", "tab",
        "", "import", ""},
       {"Загрузка файла: " + (folders_ / "instruction.txt") + " (…)", "Файл открыт",
        "В строке 1 неизвестная модель: XYZ"}},
      {"too large", {Write("large.txt", std::string(65, '1')), "model", "BAL", "win1251", "tab", "", "import", ""},
       {"Загрузка файла: " + (folders_ / "large.txt") + " (…)", "Выбрана модель: BAL",
        "Загрузка файла " + (folders_ / "large.txt") +
            " невозможна. Если он открыт в какой-либо программе (например, MS Excel), закройте его и повторите "
            "запуск импорта"}},
      {"no row codes",
       {Write("codes.txt", "999\t1\r\n\t\r\n998\t2\r\n"), "model", "BAL", "win1251", "tab", "", "import", "true"},
       {"Загрузка файла: " + (folders_ / "codes.txt") + " (…)", "Выбрана модель: BAL", "Файл открыт",
        "\tзагрузка данных для модели BAL...",
        "В строке 1 данных модели указан недопустимый для модели номер строки: 999",
        "В строке 3 данных модели указан недопустимый для модели номер строки: 998",
        "\tпроверка уникальности...", "Загрузка данных модели не выполена: BAL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Commands is called before each run, so the check after it covers only that run. That check
    // requires that no DELETE_MODEL_FACTS or PUT_MODEL_FACTS command was sent.
    Commands();
    Run({c.Task});
    EXPECT_EQ(Logged(), c.Log);
    EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}), Lines{});
    EXPECT_EQ(Facts("BAL"), kBalanceFacts);
  }
}

TEST_F(DataImportEndToEnd, InBatchModeEachFailureIsTheRunnersErrorBoxAndASuccessHasNone) {
  // Batch mode counts the runner's error boxes (a caption and the error
  // icon) as failures of the task; plain log lines have no caption.
  std::vector<std::pair<std::string, std::string>> hooked;
  // The hook records only messages shown with the error icon and returns 0 for every message. The
  // previous hook is kept so it can be restored.
  const TMessageHook old = SetMessageHook(
      [&hooked](void*, const std::string& text, const std::string& caption, unsigned flags) {
        if ((flags & kMbIconError) != 0) hooked.emplace_back(text, caption);
        return 0;
      });
  // The guard turns batch mode on and, on leaving the scope, turns it off and puts back the
  // previous hook, including when an ASSERT ends the test early.
  struct TBatchMode {
    TMessageHook old;
    TBatchMode(TMessageHook hook) : old(std::move(hook)) { BatchModeOn = true; }
    ~TBatchMode() {
      BatchModeOn = false;
      SetMessageHook(old);
    }
  } batch(old);
  // Keeps only the hooked texts that carry the runner's caption, then empties the list so each
  // check sees only its own run.
  const auto errors = [&hooked] {
    Lines texts;
    for (const auto& [text, caption] : hooked)
      if (caption == kDataImportCaption) texts.push_back(text);
    hooked.clear();
    return texts;
  };
  // Goes through RunDataImport rather than Execute, because that is the entry that batch mode's
  // error boxes come from.
  const auto run = [this](TdataImportFrm& runner, const TImportTask& task) {
    TStringList lines;
    lines.Add(task.Line());
    RunDataImport(runner, lines);
  };

  // A good import still produces error-icon messages (its log lines), but none of them carries the
  // runner's caption.
  run(*runner_, kBalance);
  EXPECT_FALSE(hooked.empty());  // its lines
  EXPECT_EQ(errors(), Lines{});

  const std::string missing = folders_ / "missing.txt";
  struct Case {
    const char* Name;
    TImportTask Task;
    Lines Errors;
  };
  const std::vector<Case> cases = {
      {"missing file", {missing, "model", "BAL", "win1251", "tab", "", "import", ""},
       {"Файл не найден: " + missing}},
      {"unknown model", {Write("unknown.txt", "1\t2\r\n"), "model", "NONE", "win1251", "tab", "", "import", ""},
       {"Неизвестная модель: NONE"}},
      {"unknown model of an instruction",
       {Write("instruction.txt", "model=XYZ\r\n3\t4\r\n"), "instruction", "", "win1251", "tab", "", "import", ""},
       {"В строке 0 неизвестная модель: XYZ"}},
      {"model not saved",
       {Write("codes.txt", "999\t1\r\n"), "model", "BAL", "win1251", "tab", "", "import", "true"},
       {"Загрузка данных модели не выполена: BAL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    run(*runner_, c.Task);
    EXPECT_EQ(errors(), c.Errors);
  }
  // The runtime gone.
  TdataImportFrm lost(registry_.get(), [] { return nullptr; });
  run(lost, kBalance);
  EXPECT_EQ(errors(), Lines{"Нет связи с XBRL сервером"});
}

TEST_F(DataImportEndToEnd, DuplicateDebtorsAreReportedAndTheModelIsNotSaved) {
  // Importing the demo debtors first gives the stored facts that the failed run must keep.
  Run({kDebtors});
  const Lines stored = Facts("RCV");
  Logged();
  const std::string path = Write("twice.txt", "model=RCV\r\nАльфа\t7701234567\t1\r\nБета\t7702345678\t2\r\n"
                                              "Альфа\t7701234567\t3\r\n");
  Commands();
  Run({{path, "instruction", "", "utf8", "tab", "", "import", ""}});
  const Lines log = Logged();
  ASSERT_GE(log.size(), 4u);
  // The run ends with an empty line, the warning about the lost repeated part, and the report that
  // the model was not saved.
  EXPECT_EQ(Lines(log.end() - 3, log.end()),
            (Lines{"", "Внимание! Данные будут загружены в форму, но их повторяющаяся часть будет потеряна. Для "
                       "полной загрузки исправьте ошибки в файле и повторите импорт.",
                   "Загрузка данных модели не выполена: RCV"}));
  EXPECT_NE(std::find(log.begin(), log.end(), "дублируются для показателей в следующих строках:"), log.end());
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}), Lines{});
  EXPECT_EQ(Facts("RCV"), stored);
}

// A failure while the lines are put into the grid ends the run: the line is
// named, nothing of the model is saved and the next source is not started.
class TFailingView : public TNotingView {
 public:
  void LineLogged(const std::string& line) override {
    TNotingView::LineLogged(line);
    if (line.find("недопустимо") != std::string::npos) throw Exception("Нет места на диске");
  }
};

TEST_F(DataImportEndToEnd, AFailurePartWaySavesNothingAndSaysWhichLine) {
  Run({kBalance});
  Logged();
  TFailingView failing;
  runner_->View = &failing;
  const std::string path = Write("bad.txt", "ООО Ромашка\r\n01\r\n5\t6\r\nабв\t7\r\n");
  Commands();
  TStringList lines;
  lines.Add(TImportTask{path, "model", "BAL", "win1251", "tab", "", "import", ""}.Line());
  // The second source must never start, because the failure ends the whole run.
  lines.Add(kResults.Line());
  RunDataImport(*runner_, lines);
  ASSERT_FALSE(failing.Logged.empty());
  // The last line names the model, the line being read, and the exception's text.
  EXPECT_EQ(failing.Logged.back(), "Загрузка данных модели BAL прервана ошибкой в строке 4: Нет места на диске");
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}), Lines{});
  EXPECT_EQ(Facts("BAL"), kBalanceFacts);
  EXPECT_FALSE(runner_->Running);
}

// Stops the run as the load of a model begins, as the user's "Yes" does.
class TStoppingView : public TNotingView {
 public:
  // Keeps a reference to the caller's pointer, so it follows whatever runner that pointer names
  // when a line is logged.
  explicit TStoppingView(TdataImportFrm*& runner) : runner_(runner) {}
  void LineLogged(const std::string& line) override {
    TNotingView::LineLogged(line);
    // The first model load is BAL's, so the stop comes before any source after it.
    if (line.rfind("\tзагрузка данных для модели", 0) == 0) runner_->StopRequested = true;
  }

 private:
  TdataImportFrm*& runner_;
};

TEST_F(DataImportEndToEnd, AStopOrASkippedModelEndsTheLoadWithNothingSaved) {
  TdataImportFrm* runner = runner_.get();
  TStoppingView stopping(runner);
  runner_->View = &stopping;
  Commands();
  Run({kBalance, kResults});
  const Lines log = stopping.Logged;
  ASSERT_GE(log.size(), 3u);
  // After the stop the uniqueness check is still logged, and then the load is reported as stopped.
  EXPECT_EQ(Lines(log.end() - 3, log.end()),
            (Lines{"--- ИМПОРТ ПРЕРВАН ПОЛЬЗОВАТЕЛЕМ ---", "\tпроверка уникальности...", "Загрузка остановлена"}));
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}), Lines{});
  // A progress position of 1 shows that the run ended inside the first source.
  EXPECT_EQ(runner_->ProgressPosition, 1);  // the second source was not started

  // Codes that match no row mark the model skipped; a positional load of
  // another model in the same run then stops at once.
  runner_->View = &view_;
  Run({kDebtors});
  const Lines debtors = Facts("RCV");
  Logged();
  // The file names PNL, and its only data row has code 999, which matches no row.
  const std::string path = Write("skipped.txt", "model=PNL\r\n999\t1\r\n");
  Commands();
  // The skipped PNL file comes first and the demo debtors second, in the same run.
  Run({{path, "instruction", "", "win1251", "tab", "", "import", "true"}, kDebtors});
  const Lines skipped = Logged();
  for (const char* line : {"Загрузка данных модели не выполена: PNL", "--- Обработка модели прервана ---",
                           "Загрузка данных модели не выполена: RCV"})
    EXPECT_NE(std::find(skipped.begin(), skipped.end(), line), skipped.end()) << line;
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}), Lines{});
  // The debtors keep the facts stored by the import just before, because the second source was not
  // saved.
  EXPECT_EQ(Facts("RCV"), debtors);
}

TEST_F(DataImportEndToEnd, TheImportSourcesListOfTheDataPlace) {
  TXmlDocument list = ReadDataImportList(*facade_);
  // A fresh data place has no import tasks.
  EXPECT_TRUE(ImportTasksOf(list).empty());
  TXmlNode tasks = ImportTasksNode(list);
  for (const TImportTask& task : {kBalance, kResults}) {
    TXmlNode node = tasks.AppendChild(list.CreateElement("task"));
    SetImportTaskAttributes(node, task);
  }
  WriteDataImportList(*facade_, list);
  const std::string file = DataImportListFile(*configuration_);
  // The list is kept as dataImport.xml in the folder of the configuration's data file.
  EXPECT_EQ(file, ExtractFilePath(configuration_->GetDataFileName()) + "dataImport.xml");
  std::ifstream stored(file, std::ios::binary);
  // 45 bytes is exactly the length of the expected XML declaration.
  std::string head(45, '\0');
  stored.read(head.data(), 45);
  EXPECT_EQ(head, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
  EXPECT_EQ(ImportTasksOf(ReadDataImportList(*facade_)), (std::vector<TImportTask>{kBalance, kResults}));
  // Converting a task to a line and back gives the same task. A line with only two fields leaves
  // the remaining six empty.
  EXPECT_EQ(TImportTask::FromLine(kResults.Line()), kResults);
  EXPECT_EQ(TImportTask::FromLine("a\tmodel"), (TImportTask{"a", "model", "", "", "", "", "", ""}));
  EXPECT_EQ(ImportMeansCaption("page"), "Модель задана для страницы");

  // A truncated list that cannot be parsed makes reading throw EFormatError.
  std::ofstream(file, std::ios::binary) << "<import><tasks>";
  EXPECT_THROW(ReadDataImportList(*facade_), EFormatError);
}

}  // namespace
}  // namespace tarq
