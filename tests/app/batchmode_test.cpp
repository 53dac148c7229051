// Batch mode in this process on the demo configuration: the check of a task
// file refuses wrong instructions with their lines before anything runs, the
// instructions run in order through the operations given, the log goes to
// the console and to the task's log file, and a data root on the real lock
// server is checked and then worked on.
#include "app/batch/batchmode.h"
#include "app/batch/batchstop.h"
#include "app/import/dataimport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/instance.h"
#include "editor/groups/transferdata.h"
#include "grid/screencanvas.h"
#include "platform/exceptions.h"
#include "platform/settingsstore.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/facade.h"
#include "runtime/lockservercheck.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"
#include "runtime/xbrlserver.h"
#include "tests/app/programenv.h"
#include "tests/platform/recordingcanvas.h"
#include "tests/platform/widetext.h"
#include "tests/runtime/lockserverprocess.h"

namespace tarq {
namespace {

using testing::TProgramEnv;

struct TCall {
  std::string What;
  std::string Detail;
};

class BatchMode : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!env_.Prepare()) GTEST_SKIP() << "this build has no XBRL runtime";
    modules_ = std::make_unique<TProgramModules>(env_.Options());
    oldHook_ = SetMessageHook({});
    SetMessageHook(oldHook_);
    operations_.TransferDataToModels = [this](const TStringList* models, const std::string& file,
                                              const std::string& period, int mode) {
      calls_.push_back({"transfer", models->CommaText() + "|" + file + "|" + period + "|" +
                                        std::to_string(mode)});
    };
    operations_.RunDataImport = [this](const TStringList& lines) {
      calls_.push_back({"import", lines.Text()});
    };
    operations_.RecalculateModel = [this](const std::string& key) { calls_.push_back({"recalculate", key}); };
    operations_.ClearZeroNumerics = [this](const std::string& key) { calls_.push_back({"zeros", key}); };
    operations_.RuntimeProxyAvailable = [] { return false; };
    operations_.CheckLockServer = [](const std::string& path, const std::string& version) {
      return "Сервер " + path + " не отвечает (" + version + ")";
    };
  }
  void TearDown() override {
    SetMessageHook(oldHook_);
    modules_.reset();
  }

  // A task file in the scratch folder with the root's attributes and body.
  std::string Task(const std::string& body, const std::string& rootAttributes = {},
                   const std::string& root = kTaskRoot) {
    const std::string file = env_ / ("task" + std::to_string(++tasks_) + ".task");
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" << root << " "
                        << rootAttributes << ">\n" << body << "\n</" << root << ">\n";
    return file;
  }

  std::string Settings(const std::string& period = "2024-12-31") const {
    return "<settings dataPath=\"" + env_.DataRoot() + "\" ogrn=\"" + testing::kDemoOgrn +
           "\" period=\"" + period + "\"/>";
  }

  // Starts server for the program's own operations (the lock-server
  // check, the transfer into models, the import runner), whose hidden grids
  // measure their rows' texts; the settings instruction naming its data
  // place for the demo's year, empty when it did not start.
  std::string OnLockServer(testing::TLockServerProcess& server) {
    std::string error;
    if (!server.Start(0, error)) {
      ADD_FAILURE() << error;
      return {};
    }
    operations_.CheckLockServer = [](const std::string& path, const std::string& version) {
      return CheckLockServer(path, version);
    };
    operations_.TransferDataToModels = [](const TStringList* models, const std::string& file,
                                          const std::string& period, int mode) {
      TransferDataToModels(models, file, period, mode);
    };
    operations_.RunDataImport = [](const TStringList& lines) { RunDataImport(lines); };
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    return "<settings dataPath=\"" + server.DataRoot() + "\" ogrn=\"" + testing::kDemoOgrn +
           "\" period=\"2024-12-31\"/>";
  }

  int Run(const std::string& file) {
    ::testing::internal::CaptureStdout();
    const int code = RunBatchTask(file, operations_);
    console_ = ::testing::internal::GetCapturedStdout();
    return code;
  }

  static std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TProgramEnv env_;
  std::unique_ptr<TProgramModules> modules_;
  TMessageHook oldHook_;
  TBatchOperations operations_;
  std::vector<TCall> calls_;
  std::string console_;
  int tasks_ = 0;
};

TEST_F(BatchMode, AWrongTaskRunsNothingAndEndsWithItsLine) {
  const std::string settings = Settings();
  const std::string root = env_.DataRoot();
  struct TCase {
    std::string Body;
    std::string Line;  // the last line logged
  };
  const std::string present = env_ / "present.txt";
  std::ofstream(present) << "x";
  const std::vector<TCase> cases = {
      {"<addFile source=\"missing.txt\" id=\"a\"/>",
       "ERROR Файл \"missing.txt\" указанный в атрибуте \"source\" инструкции \"addFile\" не найден"},
      {"<addFile source=\"present.txt\"/>",
       "ERROR Должен быть указан один из атрибутов \"id\" или \"setId\" в инструкции \"addFile\""},
      {"<settings dataPath=\"" + root + "\" ogrn=\"123456789012\" period=\"2024-12-31\"/>",
       "ERROR Атрибут \"ogrn\" инструкции \"settings\" должен быть числом с количеством цифр 13 или 15"},
      {"<settings dataPath=\"" + root + "\" ogrn=\"1234567890123\" period=\"31.12.2024\"/>",
       "ERROR Атрибут \"period\" инструкции \"settings\" должен быть корректной датой в формате ISO: "
       "YYYY-MM-DD"},
      {"<settings dataPath=\"\\\\\\locks.example\\reps\" ogrn=\"1234567890123\" period=\"2024-12-31\"/>",
       "ERROR При проверке доступа к серверу блокировок, указанному в атрибуте \"dataPath\" инструкции "
       "\"settings\": Сервер \\\\\\locks.example\\reps не отвечает (3.2)"},
      {"<settings dataPath=\"/no-such-root/reps\" ogrn=\"1234567890123\" period=\"2024-12-31\"/>",
       "ERROR Маршрут, укзанный в атрибуте \"dataPath\" инструкции \"settings\", должен начинаться с "
       "буквы существующего диска"},
      {"<settings dataPath=\"" + root + "\" ogrn=\"1234567890123\" period=\"2024-12-31\" useStorageProcess=\"1\"/>",
       "В инструкции \"settings\" указан параметр useStorageProcess=1, однако поддержка отдельного "
       "процесса-хранилища не обнаружена"},
      {Settings("2024-06-30"),
       "ERROR В атрибуте \"period\" инструкции \"settings\" указан неизвестный период \"2024-06-30\""},
      {settings + "<importXBRL source=\"present.txt\" mode=\"merge\"/>",
       "ERROR Значением атрибута \"mode\" инструкции \"importXBRL\" должно быть одно из значений: "
       "\"copy\", \"overwrite\" или \"clear\""},
      {settings + "<importXBRL source=\"nothing.xbrl\" mode=\"copy\"/>",
       "ERROR Файл, указанный в атрибуте \"source\":\"nothing.xbrl\" в инструкции \"importXBRL\" не найден"},
      // The quarter has no debtors' form: the period chosen decides.
      {Settings("2025-03-31") + "<importXBRL source=\"present.txt\" mode=\"copy\"><model id=\"BAL\"/>"
                                "<model id=\"RCV\"/></importXBRL>",
       "ERROR Неизвестная  модель \"RCV\" а атрибуте \"model\" инструкции \"importXBRL\""},
      {settings + "<importTxt path=\"present.txt\" means=\"table\"/>",
       "ERROR В качестве значения атрибута \"means\" инструкции \"importTxt\"  допустимы только значения "
       "\"model\" или \"instruction\""},
      {settings + "<importTxt path=\"present.txt\" means=\"model\"/>",
       "ERROR Атрибут \"model\" должен быть заполнен в инструкции \"importTxt\" с means=\"model\""},
      {settings + "<importTxt path=\"present.txt\" means=\"model\" model=\"XYZ\"/>",
       "ERROR Неизвестная  модель \"XYZ\" а атрибуте \"model\" инструкции \"importTxt\""},
      // The encoding is required.
      {settings + "<importTxt path=\"present.txt\" means=\"model\" model=\"BAL\" format=\"tab\"/>",
       "ERROR Атрибут \"encoding\" в инструкции \"importTxt\" должен иметь значение \"win1251\" или \"utf8\""},
      {settings + "<importTxt path=\"present.txt\" means=\"model\" model=\"BAL\" encoding=\"utf8\" format=\"xls\"/>",
       "ERROR Атрибут \"format\" в инструкции \"importTxt\" должен иметь значение \"tab\" или \"csv\""},
      {settings + "<importTxt path=\"present.txt\" means=\"model\" model=\"BAL\" encoding=\"utf8\" format=\"csv\"/>",
       "ERROR Атрибут  \"listProcessing\"в инструкции \"importTxt\" должен иметь значение \"text\", "
       "\"import\" или \"native\""},
      {settings + "<importXls path=\"absent.xls\" means=\"page\"/>",
       "ERROR Файл \"absent.xls\" указанный в атрибуте \"path\" инструкции \"importXls\" не найден"},
      {settings + "<importXls path=\"present.txt\" means=\"book\"/>",
       "ERROR Атрибут \"means\" инструкции \"importXls\" может принимать значения \"model\" или \"page\""},
      {settings + "<importXls path=\"present.txt\" means=\"model\"/>",
       "ERROR Значение атрибута \"model\" не должно быть пустым в инструкции \"importXls\" для means=\"model\""},
      // An empty "cells" is refused, with a line that says WARNING.
      {settings + "<importXls path=\"present.txt\" means=\"page\" listProcessing=\"text\"/>",
       "WARNING Атрибут \"cells\" в инструкции \"importXls\" может принимать значения \"color\", "
       "\"space\" или \"locked\""},
      {settings + "<importXls path=\"present.txt\" means=\"page\" cells=\"color\" listProcessing=\"all\"/>",
       "ERROR Атрибут \"listProcessing\" в инструкции \"importXls\" может принимать значения \"text\", "
       "\"import\" или \"native\""},
      {settings + "<recalculate model=\"FIN2\"/>",
       "ERROR Неизвестная  модель \"FIN2\" а атрибуте \"model\" инструкции \"recalculate\""},
      {settings + "<removeZeros/>",
       "ERROR Неизвестная  модель \"\" а атрибуте \"model\" инструкции \"removeZeros\""},
      // A file of the data folder, and nowhere else.
      {"<removeFile id=\"../other/data.xbrldb\"/>",
       "ERROR Атрибут \"id\" инструкции \"removeFile\" должен быть именем файла в папке данных"},
      // Names that differ from known ones only in case.
      {"<SETTINGS/>", "ERROR Имя инструкции \"SETTINGS\" написано с ошибкой в регистре букв: должно быть \"settings\""},
      {settings + "<removezeros model=\"BAL\"/>",
       "ERROR Имя инструкции \"removezeros\" написано с ошибкой в регистре букв: должно быть \"removeZeros\""},
      {settings + "<importTxt path=\"present.txt\" Means=\"model\"/>",
       "ERROR Имя атрибута \"Means\" инструкции \"importTxt\" написано с ошибкой в регистре букв: должно быть "
       "\"means\""},
      {settings + "<importXBRL source=\"present.txt\" mode=\"copy\"><Model id=\"BAL\"/></importXBRL>",
       "ERROR Имя элемента \"Model\" в инструкции \"importXBRL\" написано с ошибкой в регистре букв: должно быть "
       "\"model\""},
      {settings + "<importXBRL source=\"present.txt\" mode=\"copy\"><model ID=\"BAL\"/></importXBRL>",
       "ERROR Имя атрибута \"ID\" элемента \"model\" инструкции \"importXBRL\" написано с ошибкой в регистре букв: "
       "должно быть \"id\""},
      // Elements, but no "model" among them: never every model.
      {settings + "<importXBRL source=\"present.txt\" mode=\"copy\"><models/></importXBRL>",
       "ERROR В инструкции \"importXBRL\" нет ни одного элемента \"model\", хотя в ней есть другие элементы: "
       "модели для импорта не определены"},
      // Nothing to work on before the settings.
      {"<addFile source=\"present.txt\" id=\"a\"/>" + settings,
       "ERROR Инструкция \"addFile\" не может быть выполнена: перед ней в задании нет инструкции \"settings\", "
       "которая выбирает организацию, период и папку данных"},
      {"<settngs/><recalculate model=\"FIN\"/>",
       "ERROR Инструкция \"recalculate\" не может быть выполнена: перед ней в задании нет инструкции \"settings\", "
       "которая выбирает организацию, период и папку данных"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Body);
    calls_.clear();
    // The first instruction is fine and still does not run.
    const std::string file = Task("<message>не выполняется</message>\n" + c.Body,
                                  "logFilePath=\"run.log\"");
    EXPECT_EQ(Run(file), 2);
    ASSERT_FALSE(BatchLogLines().empty());
    EXPECT_EQ(BatchLogLines().back(), c.Line);
    EXPECT_EQ(BatchLogLines().front(), "Выполнение задания: \"" + file + "\"");
    EXPECT_EQ(console_.find("не выполняется"), std::string::npos) << console_;
    EXPECT_TRUE(calls_.empty());
    EXPECT_NE(console_.find(c.Line + "\n"), std::string::npos) << console_;
  }
  // The root's own attribute too.
  EXPECT_EQ(Run(Task("<message>не выполняется</message>", "LogFilePath=\"run.log\"")), 2);
  EXPECT_EQ(BatchLogLines().back(),
            "ERROR Имя атрибута \"LogFilePath\" корневого элемента файла задания написано с ошибкой в регистре "
            "букв: должно быть \"logFilePath\"");
  // Nothing was connected: no organisation was ever set.
  EXPECT_EQ(Structure().Ogrn(), "");
}

// Other unknown names are said with where they stand; the run goes on.
TEST_F(BatchMode, UnknownNamesAreWarnedOfAndSkipped) {
  std::ofstream(env_ / "a.xbrl") << "<x/>";
  const std::string file = Task(Settings() +
                                    "<exportXBRL target=\"b.xbrl\"/>"
                                    "<importXBRL source=\"a.xbrl\" mode=\"copy\" into=\"all\"><model id=\"BAL\" "
                                    "name=\"Баланс\"><note/></model><comment/></importXBRL>"
                                    "<message>Готово<b/></message>",
                                "author=\"robot\"");
  EXPECT_EQ(Run(file), 0) << console_;
  const std::vector<std::string> warnings = {
      "WARNING Неизвестный атрибут \"author\" корневого элемента файла задания будет проигнорирован",
      "WARNING Неизвестная инструкция \"exportXBRL\" будет пропущена",
      "WARNING Неизвестный атрибут \"into\" инструкции \"importXBRL\" будет проигнорирован",
      "WARNING Неизвестный атрибут \"name\" элемента \"model\" инструкции \"importXBRL\" будет проигнорирован",
      "WARNING Неизвестный элемент \"note\" в инструкции \"importXBRL\" будет проигнорирован",
      "WARNING Неизвестный элемент \"comment\" в инструкции \"importXBRL\" будет проигнорирован",
      "WARNING Неизвестный элемент \"b\" в инструкции \"message\" будет проигнорирован",
  };
  ASSERT_GT(BatchLogLines().size(), warnings.size());
  EXPECT_EQ(std::vector<std::string>(BatchLogLines().begin() + 1, BatchLogLines().begin() + 1 + warnings.size()),
            warnings);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].Detail, "BAL|" + (env_ / "a.xbrl") + "||64");
  EXPECT_EQ(BatchLogLines().back(), "Готово");
}

// SIGTERM, SIGINT (Ctrl-C) or SIGHUP (a closed terminal) during an
// instruction: the operation under way ends at its next wait on the batch
// pump, nothing after it runs, and the run's last line says why it ended.
// The signal's action is the one before once the run is over.
TEST_F(BatchMode, AStopSignalEndsTheRunAtTheNextWait) {
  std::ofstream(env_ / "a.xbrl") << "<x/>";
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    // As a terminal gives it, whatever the test's own start left ignored.
    struct sigaction original {};
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ASSERT_EQ(::sigaction(signal, &byDefault, &original), 0);
    bool aborted = false;
    operations_.TransferDataToModels = [&aborted, signal](const TStringList*, const std::string&, const std::string&,
                                                          int) {
      BatchPump().ProcessMessages();
      ::raise(signal);
      try {
        BatchPump().ProcessMessages();
      } catch (const EAbort&) {
        aborted = true;
        throw;
      }
    };
    EXPECT_EQ(Run(Task(Settings() + "<importXBRL source=\"a.xbrl\" mode=\"copy\"/><message>Дальше</message>"
                                    "<recalculate model=\"FIN\"/>")),
              2);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(BatchLogLines().back(),
              "ERROR Задание прервано сигналом завершения во время инструкции \"importXBRL\" (до остановки не "
              "записана ни одна модель); остальные инструкции не выполнены");
    EXPECT_EQ(std::find(BatchLogLines().begin(), BatchLogLines().end(), "Дальше"), BatchLogLines().end());
    EXPECT_TRUE(calls_.empty());
    struct sigaction after {};
    ASSERT_EQ(::sigaction(signal, &original, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
  }

  // The next run starts without the stop, and an operation that ends by
  // itself after the signal ends the run the same.
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
  operations_.TransferDataToModels = [](const TStringList*, const std::string&, const std::string&, int) {
    BatchPump().ProcessMessages();
    ::raise(SIGTERM);
  };
  EXPECT_EQ(Run(Task(Settings() + "<importXBRL source=\"a.xbrl\" mode=\"copy\"><model id=\"BAL\"/></importXBRL>")), 2);
  EXPECT_EQ(BatchLogLines().back(), "ERROR Задание прервано сигналом завершения во время инструкции \"importXBRL\"");
}

// A stop signal while an operation reads a document from outside stops the
// reading where it stands (a document can take long to read, and a read
// has no wait on the pump), and the run ends with its line.
TEST_F(BatchMode, AStopSignalStopsADocumentBeingRead) {
  // As a terminal gives it, whatever the test's own start left ignored.
  struct sigaction original {};
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  ASSERT_EQ(::sigaction(SIGTERM, &byDefault, &original), 0);
  // Whatever fails below, the later tests get the handling back.
  struct TSignalBack {
    struct sigaction& original;
    ~TSignalBack() { ::sigaction(SIGTERM, &original, nullptr); }
  } signalBack{original};
  std::ofstream(env_ / "a.xbrl") << "<x/>";
  std::string xml = "<xbrl xmlns='http://www.xbrl.org/2003/instance'>";
  while (xml.size() < (1u << 20)) xml += "<unit id='u" + std::to_string(xml.size()) + "'><measure>m</measure></unit>";
  xml += "</xbrl>";
  // A file that brings the signal once its reading is under way.
  class TSignalling : public test::TPieceStream {
   public:
    using TPieceStream::TPieceStream;
    int64_t Read(void* buffer, int64_t count) override {
      if (++reads_ == 3) ::raise(SIGTERM);
      return TPieceStream::Read(buffer, count);
    }
    int reads_ = 0;
  };
  std::string said;
  int units = -1;
  operations_.TransferDataToModels = [&](const TStringList*, const std::string&, const std::string&, int) {
    TSignalling file(xml, 4096);
    TInstance instance;
    try {
      instance.LoadFromStream(file, 0);
    } catch (const EXmlError& e) {
      said = e.Error().Message;
      units = instance.Units.Count();
      throw;
    }
  };
  EXPECT_EQ(Run(Task(Settings() + "<importXBRL source=\"a.xbrl\" mode=\"copy\"/><message>Дальше</message>")), 2);
  EXPECT_EQ(said, "Чтение документа прервано");
  EXPECT_EQ(units, 0);
  EXPECT_EQ(BatchLogLines().back(),
            "ERROR Задание прервано сигналом завершения во время инструкции \"importXBRL\" (до остановки не "
            "записана ни одна модель); остальные инструкции не выполнены");
  // Past the run, documents read again.
  TInstance instance;
  test::TPieceStream again(xml, 4096);
  EXPECT_NO_THROW(instance.LoadFromStream(again, 0));
  EXPECT_GT(instance.Units.Count(), 1000);
}

// A signal the process was started with ignored (nohup, a background job of
// a script) stays ignored: the run goes on to its end.
TEST_F(BatchMode, AnIgnoredStopSignalStaysIgnored) {
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  struct sigaction original {};
  ASSERT_EQ(::sigaction(SIGHUP, &ignored, &original), 0);
  operations_.TransferDataToModels = [](const TStringList*, const std::string&, const std::string&, int) {
    ::raise(SIGHUP);
    BatchPump().ProcessMessages();
  };
  std::ofstream(env_ / "a.xbrl") << "<x/>";
  EXPECT_EQ(Run(Task(Settings() + "<importXBRL source=\"a.xbrl\" mode=\"copy\"/><message>Дальше</message>")), 0);
  EXPECT_EQ(BatchLogLines().back(), "Дальше");
  struct sigaction after {};
  ASSERT_EQ(::sigaction(SIGHUP, &original, &after), 0);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

TEST_F(BatchMode, TheFileItselfIsRefusedWithOneLine) {
  struct TCase {
    std::string File;
    std::string Line;
  };
  const std::string broken = env_ / "broken.task";
  std::ofstream(broken) << "<tarqXBRLReportTaskFile><message>";
  const std::string other = Task("<message>a</message>", "logFilePath=\"other.log\"", "taskFile");
  const std::string empty = env_ / "empty.task";
  std::ofstream(empty) << "";
  const std::string text = env_ / "text.task";
  std::ofstream(text) << "importXls path=accounts.xls\n";
  const std::vector<TCase> cases = {
      {env_ / "absent.task", "ERROR: Файл задания \"" + (env_ / "absent.task") + "\" не найден"},
      {other, "ERROR Корневой элемент в файле задания должен иметь имя \"tarqXBRLReportTaskFile\""},
      {empty, "ERROR Ошибка загрузки файла \"" + empty + "\": " + empty + ": Документ пуст"},
      {text, "ERROR Ошибка загрузки файла \"" + text + "\": " + text +
                 ": line 1, column 1: Документ не является XML-документом"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    EXPECT_EQ(Run(c.File), 2);
    EXPECT_EQ(BatchLogLines().back(), c.Line);
    EXPECT_NE(console_.find(c.Line), std::string::npos);
  }
  EXPECT_EQ(Run(broken), 2);
  EXPECT_EQ(BatchLogLines().back().rfind("ERROR Ошибка загрузки файла \"" + broken + "\": ", 0), 0u)
      << BatchLogLines().back();
  // A root of another name never reaches its log file.
  struct stat st {};
  EXPECT_NE(::stat((env_ / "other.log").c_str(), &st), 0);
}

TEST_F(BatchMode, InstructionsRunInOrderAndTheLogFileHoldsEveryLine) {
  const std::string xbrl = env_ / "data.xbrl";
  std::ofstream(xbrl) << "<xbrl/>";
  std::ofstream(env_ / "rows.txt") << "1\t2";
  const std::string file = Task(
      "<message>Начало</message>\n<unknown source=\"nowhere\"/>\n" + Settings() +
          "\n<importXBRL source=\"data.xbrl\" mode=\"overwrite\"><model id=\"BAL\"/><model id=\"RCV\"/></importXBRL>"
          "\n<importXBRL source=\"" + xbrl + "\" mode=\"clear\"/>"
          "\n<importXBRL source=\"data.xbrl\" mode=\"copy\"><model id=\"FIN\"/></importXBRL>"
          "\n<importTxt path=\"rows.txt\" means=\"instruction\" model=\"BAL\" encoding=\"utf8\" format=\"tab\""
          " cells=\"x\" listProcessing=\"text\" linenumbers=\"1-2\"/>"
          "\n<recalculate model=\"FIN\"/>\n<removeZeros model=\"RCV\"/>",
      "logFilePath=\"logs/../run.log\"");
  std::filesystem::create_directories(env_ / "logs");
  ASSERT_EQ(Run(file), 0) << console_;
  const std::string data = env_ / "data.xbrl";
  const std::vector<std::string> expected = {
      "Выполнение задания: \"" + file + "\"",
      "WARNING Неизвестная инструкция \"unknown\" будет пропущена",
      "WARNING Значение атрибута \"model\" будет проигнорировано в инструкции \"importTxt\" для means=\"instruction\"",
      "WARNING Значение атрибута \"cells\" будет проигнорировано в инструкции \"importTxt\"",
      "WARNING Значение \"1-2\" атрибута \"linenumbers\" в инструкции \"importTxt\" не равно \"true\" или \"false\": "
      "строки будут загружены по порядку, без номеров строк модели в первой колонке",
      "Начало",
      "Место данных: \"" + ExcludeTrailingPathDelimiter(ExtractFilePath(Structure().GetDataFileName())) + "\"",
      "Начало импорта из файла \"data.xbrl\" моделей (BAL,RCV)",
      "Импорт из файла \"data.xbrl\" завершен",
      "Начало импорта из файла \"" + xbrl + "\" моделей (*)",
      "Импорт из файла \"" + xbrl + "\" завершен",
      "Начало импорта из файла \"data.xbrl\" моделей (FIN)",
      "Импорт из файла \"data.xbrl\" завершен",
      "Импорт из текстового файла \"rows.txt\" начат",
      "Импорт из текстового файла закончен",
      "Начало пересчета модели \"FIN\"",
      "Пересчет модели завершен",
      "Начало удаления нулевых числовых показателей в модели \"RCV\"",
      "Нулевые числовые показатели в модели удалены",
  };
  EXPECT_EQ(BatchLogLines(), expected);
  // Every line reached the file, the first ones too, each ending in CR LF.
  std::string log;
  for (const std::string& line : expected) log += line + "\r\n";
  EXPECT_EQ(Read(env_ / "run.log"), log);

  ASSERT_EQ(calls_.size(), 6u);
  EXPECT_EQ(calls_[0].Detail, "BAL,RCV|" + data + "||4");
  EXPECT_EQ(calls_[1].Detail, "*|" + xbrl + "||32");
  EXPECT_EQ(calls_[2].Detail, "FIN|" + data + "||64");
  EXPECT_EQ(calls_[3].Detail, (env_ / "rows.txt") + "\tinstruction\tBAL\tutf8\ttab\tx\ttext\t1-2\r\n");
  EXPECT_EQ(calls_[4].What + " " + calls_[4].Detail, "recalculate FIN");
  EXPECT_EQ(calls_[5].What + " " + calls_[5].Detail, "zeros RCV");
  // The settings connected the organisation's year on the data root.
  EXPECT_EQ(Structure().Ogrn(), testing::kDemoOgrn);
  EXPECT_EQ(Structure().PeriodCaption(), testing::kDemoAnnual);
  ASSERT_NE(Proxy(), nullptr);
  EXPECT_EQ(Proxy()->StartupState(), TStartupState::Ready);
}

TEST_F(BatchMode, AnInstructionThisProgramLacksIsRefusedBeforeAnythingRuns) {
  TBatchOperations none = operations_;
  none.RunDataImport = nullptr;
  none.RecalculateModel = nullptr;
  none.ClearZeroNumerics = nullptr;
  std::ofstream(env_ / "rows.txt") << "1";
  struct TCase {
    std::string Body;
    std::string Line;
  };
  const std::vector<TCase> cases = {
      {"<importTxt path=\"rows.txt\" means=\"model\" model=\"BAL\" encoding=\"utf8\" format=\"tab\" listProcessing=\"text\"/>",
       "ERROR Инструкция \"importTxt\" не может быть выполнена: импорт данных из файлов в этой программе отсутствует"},
      {"<importXls path=\"rows.txt\" means=\"page\" cells=\"locked\" listProcessing=\"native\"/>",
       "ERROR Инструкция \"importXls\" не может быть выполнена: импорт книг Excel в этой программе отсутствует"},
      {"<recalculate model=\"FIN\"/>",
       "ERROR Инструкция \"recalculate\" не может быть выполнена: пересчет моделей без окон в этой программе отсутствует"},
      {"<removeZeros model=\"BAL\"/>",
       "ERROR Инструкция \"removeZeros\" не может быть выполнена: удаление нулевых показателей без окон в этой "
       "программе отсутствует"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Body);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunBatchTask(Task("<message>не выполняется</message>" + Settings() + c.Body), none), 2);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(BatchLogLines().back(), c.Line);
    EXPECT_EQ(BatchLogLines().size(), 2u);
  }
}

TEST_F(BatchMode, OperationsReportErrorsThroughTheHookAndALostLogFileIsSaid) {
  // The operation's own error box is logged and fails the run, which goes on.
  operations_.TransferDataToModels = [](const TStringList*, const std::string&, const std::string&, int) {
    MessageHook(nullptr, "Перенос невозможен", "Предупреждение", kMbIconError);
    MessageHook(nullptr, "Операция успешно выполнена", "Информация", kMbOk);
    EXPECT_EQ(MessageHook(nullptr, "Продолжить?", "Вопрос", kMbYesNo | kMbIconQuestion), 0);
  };
  std::ofstream(env_ / "a.xbrl") << "<x/>";
  const std::string file = Task(Settings() + "<importXBRL source=\"a.xbrl\" mode=\"copy\"/><message>Дальше</message>",
                                "logFilePath=\"no-such-folder/run.log\"");
  EXPECT_EQ(Run(file), 2);
  // The last line says the run had errors, after the task's own last one.
  ASSERT_GE(BatchLogLines().size(), 2u);
  EXPECT_EQ(BatchLogLines().back(),
            "ERROR Задание выполнено с ошибками (сообщений об ошибках: 1); файл протокола записан не "
            "полностью");
  EXPECT_EQ(BatchLogLines()[BatchLogLines().size() - 2], "Дальше");
  EXPECT_EQ(std::count(BatchLogLines().begin(), BatchLogLines().end(), "Перенос невозможен"), 1);
  EXPECT_EQ(std::count(BatchLogLines().begin(), BatchLogLines().end(), "Операция успешно выполнена"), 0);
  // The file was given up at the first line it could not take; the console
  // kept every line.
  const std::string path = env_ / "no-such-folder/run.log";
  EXPECT_EQ(console_.find("ERROR Ошибка записи файла протокола \"" + path + "\": нет такого файла или папки\n"),
            console_.find("ERROR Ошибка"));
  EXPECT_EQ(std::count(console_.begin(), console_.end(), '\n'),
            static_cast<long>(BatchLogLines().size()) + 2);
  EXPECT_NE(console_.find("Дальнейшая запись в файл протокола отключена\n"), std::string::npos);
  EXPECT_EQ(BatchLogFile(), "");
}

TEST_F(BatchMode, EachLineIsAppendedToTheLogFileAndALostLogFileFailsTheRun) {
  // The lines logged before the file is named go in with the first one;
  // from then on each line is added to what the file holds, never written
  // over it: the file an operation cut short keeps only the later lines.
  const std::string log = env_ / "run.log";
  operations_.RecalculateModel = [&log](const std::string&) {
    std::ofstream(log, std::ios::binary | std::ios::trunc) << "cut\r\n";
  };
  EXPECT_EQ(Run(Task(Settings() + "<message>Первая</message><recalculate model=\"FIN\"/>",
                     "logFilePath=\"run.log\"")),
            0)
      << console_;
  EXPECT_EQ(Read(log), "cut\r\nПересчет модели завершен\r\n");
  // The task's line, the place's, its message and the two of the recalculation.
  EXPECT_EQ(BatchLogLines().size(), 5u);

  // A log file that cannot be written fails the run, which goes on.
  EXPECT_EQ(Run(Task(Settings() + "<message>Дальше</message>", "logFilePath=\"no-such-folder/run.log\"")), 2);
  EXPECT_EQ(BatchLogLines().back(), "ERROR Задание выполнено с ошибками: файл протокола записан не полностью");
  EXPECT_NE(std::find(BatchLogLines().begin(), BatchLogLines().end(), "Дальше"), BatchLogLines().end());
}

// The data place keeps every file beside its store (attachments, and once
// SQLite writes, its journal): a log is never made there, neither over a
// file there nor as a new one, which a backup would carry and a restore
// write back. A link that leads nowhere yet is followed to where the log
// would be made. A new file of the data root is a log like any other.
TEST_F(BatchMode, ALogIsNeverWrittenOverAFileOfTheDataPlace) {
  ASSERT_EQ(Run(Task(Settings())), 0) << console_;
  const std::string folder = ExtractFilePath(Structure().GetDataFileName());
  const std::string store = folder + "data.xbrldb";
  std::ofstream(folder + "notes.txt") << "attached";
  std::ofstream(env_ / "report.txt") << "to attach";
  std::filesystem::create_symlink(store + "-journal", env_ / "dangling.log");
  struct TCase {
    std::string Log;
    std::string What;
  };
  const std::vector<TCase> cases = {
      {folder + "notes.txt", "файл места данных \"" + folder + "notes.txt\""},
      {folder + "report.txt", "файл в папке места данных \"" + ExcludeTrailingPathDelimiter(folder) + "\""},
      {"dangling.log", "файл хранилища данных \"" + store + "-journal\""},
  };
  const std::string body = Settings() + "<addFile source=\"report.txt\" id=\"report\"/>";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Log);
    EXPECT_EQ(Run(Task(body, "logFilePath=\"" + c.Log + "\"")), 2);
    EXPECT_EQ(BatchLogLines().back(), "ERROR В атрибуте \"logFilePath\" корневого элемента файла задания указан " +
                                          c.What + ": протокол не может быть записан в него");
    EXPECT_EQ(BatchLogFile(), "");
  }
  // A slip in a name, which the check refuses, still names the place: the
  // line of that refusal would be the log's first.
  std::string slip = Settings();
  slip.replace(slip.find("settings"), 8, "Settings");
  EXPECT_EQ(Run(Task(slip, "logFilePath=\"" + store + "-journal\"")), 2);
  EXPECT_EQ(BatchLogLines().back(), "ERROR В атрибуте \"logFilePath\" корневого элемента файла задания указан файл "
                                    "хранилища данных \"" + store + "-journal\": протокол не может быть записан в него");
  EXPECT_EQ(Read(folder + "notes.txt"), "attached");
  EXPECT_FALSE(std::filesystem::exists(folder + "report.txt"));
  EXPECT_FALSE(std::filesystem::exists(store + "-journal"));
  EXPECT_EQ(Run(Task(Settings() + "<message>Готово</message>", "logFilePath=\"" + env_.DataRoot() + "/run.log\"")), 0)
      << console_;
  EXPECT_EQ(BatchLogLines().back(), "Готово");
}

// Nothing the program keeps is a log, whichever place it belongs to: with
// settings for another period, the year's attached file, the data root's
// preferences (the XML import template there, or a new file) and the
// program's settings folder are each refused before the run, and kept as
// they were.
TEST_F(BatchMode, NothingTheProgramKeepsIsALogWhicheverPeriodItBelongsTo) {
  ASSERT_EQ(Run(Task(Settings())), 0) << console_;
  const std::string folder = ExtractFilePath(Structure().GetDataFileName());
  std::ofstream(folder + "notes.txt") << "attached";
  const std::string preferences = env_.DataRoot() + "/preferences";
  std::filesystem::create_directories(preferences);
  std::ofstream(preferences + "/demo.xmlp") << "<options/>";
  const std::string settings = ExcludeTrailingPathDelimiter(ExtractFilePath(TSettingsStore::User().FileName()));
  std::filesystem::create_directories(settings);
  struct TCase {
    std::string Log;
    std::string What;
  };
  const std::vector<TCase> cases = {
      {folder + "notes.txt", "файл места данных \"" + folder + "notes.txt\""},
      {preferences + "/demo.xmlp", "файл настроек \"" + preferences + "/demo.xmlp\""},
      {preferences + "/new.log", "файл в папке настроек \"" + preferences + "\""},
      {settings + "/new.log", "файл в папке настроек программы \"" + settings + "\""},
  };
  const std::string body = Settings("2025-03-31") + "<message>Готово</message>";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Log);
    const bool existed = std::filesystem::exists(c.Log);
    const std::string before = Read(c.Log);
    EXPECT_EQ(Run(Task(body, "logFilePath=\"" + c.Log + "\"")), 2);
    EXPECT_EQ(BatchLogLines().back(), "ERROR В атрибуте \"logFilePath\" корневого элемента файла задания указан " +
                                          c.What + ": протокол не может быть записан в него");
    EXPECT_EQ(std::filesystem::exists(c.Log), existed);
    EXPECT_EQ(Read(c.Log), before);
  }
}

// A data place on a lock server whose root lies on this computer is known
// by its store: no log is written over a file there, though the task's
// settings name another root.
TEST_F(BatchMode, ALogInALockServersPlaceOnThisComputerIsRefused) {
  if (testing::TLockServerProcess::Program().empty()) GTEST_SKIP() << "this build has no lock server";
  testing::TLockServerProcess server(env_ / "server");
  const std::string settings = OnLockServer(server);
  ASSERT_FALSE(settings.empty());
  const std::string demo = testing::DemoFolder() + "/data/demo-2024.xbrl";
  EXPECT_EQ(Run(Task(settings + "<importXBRL source=\"" + demo + "\" mode=\"overwrite\"><model id=\"BAL\"/></importXBRL>")),
            0)
      << console_;
  FreeTransferOptions();
  SetScreenCanvasMaker(nullptr);
  std::string place;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(server.Root()))
    if (entry.path().filename() == "data.xbrldb") place = std::filesystem::canonical(entry.path().parent_path());
  ASSERT_FALSE(place.empty());
  std::ofstream(place + "/notes.txt") << "attached";
  EXPECT_EQ(Run(Task(Settings() + "<message>Готово</message>", "logFilePath=\"" + place + "/notes.txt\"")), 2);
  EXPECT_EQ(BatchLogLines().back(), "ERROR В атрибуте \"logFilePath\" корневого элемента файла задания указан файл в "
                                    "папке места данных \"" + place + "\": протокол не может быть записан в него");
  EXPECT_EQ(Read(place + "/notes.txt"), "attached");
}

// An operation that fails fails its instruction only: the run goes on to
// its end, whose line says the task had errors. Failed settings leave no
// place to work on: nothing after them runs.
TEST_F(BatchMode, AFailedOperationFailsItsInstructionAndTheRunGoesOn) {
  operations_.TransferDataToModels = [](const TStringList*, const std::string&, const std::string&, int) {
    throw Exception("Документ пуст");
  };
  std::ofstream(env_ / "a.xbrl") << "";
  EXPECT_EQ(Run(Task(Settings() + "<importXBRL source=\"a.xbrl\" mode=\"copy\"/><message>Дальше</message>"
                                  "<recalculate model=\"FIN\"/>")),
            2);
  const std::vector<std::string>& lines = BatchLogLines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end()),
            (std::vector<std::string>{"Начало импорта из файла \"a.xbrl\" моделей (*)", "ERROR Документ пуст", "Дальше",
                                      "Начало пересчета модели \"FIN\"", "Пересчет модели завершен",
                                      "ERROR Задание выполнено с ошибками (сообщений об ошибках: 1)"}));
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].What, "recalculate");

  // A data root where a file stands: no place can be made there.
  calls_.clear();
  std::ofstream(env_ / "file-root") << "x";
  EXPECT_EQ(Run(Task("<settings dataPath=\"" + (env_ / "file-root") + "\" ogrn=\"1234567890123\" period=\"2024-12-31\"/>"
                     "<recalculate model=\"FIN\"/><message>Дальше</message>")),
            2);
  EXPECT_TRUE(calls_.empty());
  ASSERT_GE(BatchLogLines().size(), 3u);
  EXPECT_EQ(BatchLogLines()[BatchLogLines().size() - 2],
            "ERROR Остальные инструкции задания не выполнены: место данных не подключено");
  EXPECT_EQ(BatchLogLines().back(), "ERROR Задание выполнено с ошибками (сообщений об ошибках: 1)");
  EXPECT_EQ(std::find(BatchLogLines().begin(), BatchLogLines().end(), "Дальше"), BatchLogLines().end());
}

TEST_F(BatchMode, SettingsNamingALockServerCheckItAndConnectTheDataThere) {
  if (testing::TLockServerProcess::Program().empty()) GTEST_SKIP() << "this build has no lock server";
  testing::TLockServerProcess server(env_ / "server");
  // Every transfer backs the place up first.
  server.ExtraArgs = {"--backups", env_ / "server-backups"};
  const std::string settings = OnLockServer(server);
  ASSERT_FALSE(settings.empty());
  const std::string demo = testing::DemoFolder() + "/data/demo-2024.xbrl";
  const std::string task =
      Task(settings + "<importXBRL source=\"" + demo + "\" mode=\"overwrite\"><model id=\"BAL\"/></importXBRL>");
  EXPECT_EQ(Run(task), 0) << console_;
  FreeTransferOptions();
  SetScreenCanvasMaker(nullptr);
  EXPECT_EQ(BatchLogLines(), (std::vector<std::string>{
                                 "Выполнение задания: \"" + task + "\"",
                                 "Место данных: \"" + ExcludeTrailingPathDelimiter(ExtractFilePath(
                                                          Structure().GetDataFileName())) + "\"",
                                 "Начало импорта из файла \"" + demo + "\" моделей (BAL)",
                                 "Импорт из файла \"" + demo + "\" завершен"}));
  // The year's data place is the server's, and the facts went there.
  EXPECT_EQ(Structure().DataPath(), server.DataRoot());
  ASSERT_NE(Proxy(), nullptr);
  EXPECT_EQ(Proxy()->StartupState(), TStartupState::Ready);
  const std::string place = Structure().GetDataFileName();
  EXPECT_EQ(place.rfind(server.DataRoot(), 0), 0u) << place;
  std::unique_ptr<TtarqXBRLServer> client = testing::TLockServerProcess::NewClient();
  TMemoryStream facts;
  ASSERT_TRUE(client->GetXbrl(facts, "BAL", nullptr, place));
  const std::string xml(static_cast<const char*>(facts.Memory()), static_cast<size_t>(facts.Size()));
  EXPECT_NE(xml.find(">5400<"), std::string::npos) << xml;

  // A server that does not answer refuses the task before anything runs.
  server.Stop();
  EXPECT_EQ(Run(task), 2);
  ASSERT_EQ(BatchLogLines().size(), 2u);
  const std::string refusal =
      "ERROR При проверке доступа к серверу блокировок, указанному в атрибуте \"dataPath\" инструкции "
      "\"settings\": ";
  EXPECT_EQ(BatchLogLines().back().substr(0, refusal.size()), refusal);
  EXPECT_GT(BatchLogLines().back().size(), refusal.size());
}

// The task's XBRL transfer backs the place up first; a server started
// without a backup folder keeps the backup in its root's own folder.
TEST_F(BatchMode, ATransferOnALockServerWithoutABackupFolderIsBackedUpInItsRoot) {
  if (testing::TLockServerProcess::Program().empty()) GTEST_SKIP() << "this build has no lock server";
  testing::TLockServerProcess server(env_ / "server");
  const std::string settings = OnLockServer(server);
  ASSERT_FALSE(settings.empty());
  const std::string demo = testing::DemoFolder() + "/data/demo-2024.xbrl";
  const std::string transfer = "<importXBRL source=\"" + demo + "\" mode=\"overwrite\"><model id=\"BAL\"/></importXBRL>";
  // The first transfer makes the place; the second has data to back up.
  const std::string task = Task(settings + transfer + transfer + "<message>Дальше</message>");
  EXPECT_EQ(Run(task), 0) << console_;
  FreeTransferOptions();
  SetScreenCanvasMaker(nullptr);
  EXPECT_EQ(BatchLogLines().back(), "Дальше");
  size_t backups = 0;
  const std::filesystem::path folder = std::filesystem::path(server.Root()) / "backups";
  if (std::filesystem::is_directory(folder))
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      if (entry.path().extension() == ".zip") ++backups;
  EXPECT_GE(backups, 1u) << folder;
  std::ifstream log(server.Root() + ".server1.err");
  const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("Backups of the places go to " + folder.string()), std::string::npos) << logged;
}

// An import into a model another user's program holds writes nothing into
// it and fails the task, which goes on with its other instructions.
TEST_F(BatchMode, AnImportIntoAModelAnotherUserHoldsFailsTheTaskAndWritesNothing) {
  if (testing::TLockServerProcess::Program().empty()) GTEST_SKIP() << "this build has no lock server";
  testing::TLockServerProcess server(env_ / "server");
  const std::string settings = OnLockServer(server);
  ASSERT_FALSE(settings.empty());
  // As the program runs a task: the import logs into the task's log.
  struct TBatchModeOn {
    TBatchModeOn() { BatchModeOn = true; }
    ~TBatchModeOn() { BatchModeOn = false; }
  } batchMode;
  const std::string import = "<importTxt path=\"" + testing::DemoFolder() +
                             "/import/bal.txt\" means=\"model\" model=\"BAL\" encoding=\"win1251\" format=\"tab\" "
                             "listProcessing=\"import\"/>";
  // The first run makes the place and stores the balance.
  ASSERT_EQ(Run(Task(settings + import)), 0) << console_;
  ASSERT_NE(std::find(BatchLogLines().begin(), BatchLogLines().end(), "\tсохраняем данные модели BAL"),
            BatchLogLines().end())
      << console_;
  const std::string place = Structure().GetDataFileName();
  std::unique_ptr<TtarqXBRLServer> bob = testing::TLockServerProcess::NewClient();

  ASSERT_TRUE(bob->Lock("$BAL", "pc2/bob", place));
  EXPECT_EQ(Run(Task(settings + import + "<message>Дальше</message>")), 2) << console_;
  FreeDataImport();
  SetScreenCanvasMaker(nullptr);
  const std::vector<std::string>& lines = BatchLogLines();
  // Nothing of the model was sent to be stored.
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "\tсохраняем данные модели BAL"), lines.end()) << console_;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\tBAL используется pc2/bob"), lines.end()) << console_;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Загрузка данных модели не выполена: BAL"), lines.end())
      << console_;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Дальше"), lines.end()) << console_;
  TStringList locks;
  ASSERT_TRUE(bob->GetLocks(locks, place));
  EXPECT_EQ(locks.Values("$BAL"), "pc2/bob") << locks.Text();
}

}  // namespace
}  // namespace tarq
