// The risk module's front end: the lines of settings.js, the page over a
// module folder on disk, and runs of a stand-in module through the console
// process runner.
#include "app/services/riskmodule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "runtime/messagehook.h"
#include "tests/core/scratchfolder.h"
#include "tests/platform/tickedtimers.h"
#include "tests/plugins/packagefiles.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::WriteAll;

// Flags are read only in lowercase "true" or "1" after ":" or "=", so "TRUE" and "false" read
// false, and the key must end where the separator begins: "isLifeX" does not count as "isLife".
TEST(RiskSettingsLines, FlagsReadAndWrittenInBothForms) {
  struct Case {
    const char* line;
    bool read;
  } reads[] = {
      {"exports.isLife = true;", true},
      {"  isLife: 1,", true},
      {"isLife:false", false},
      {"exports.isLife = TRUE;", false},
      {"exports.isLifeX = true;", false},  // another key that starts alike
      {"// nothing here", false},
  };
  for (const Case& c : reads) EXPECT_EQ(ReadSettingsFlag(c.line, "isLife"), c.read) << c.line;
  // The same line that reads false for isLife reads true for its own key, so the match is bounded
  // per key, not by prefix.
  EXPECT_TRUE(ReadSettingsFlag("exports.isLifeX = true;", "isLifeX"));

  // Writing puts "= value" or ": value" right after the key, dropping the spaces before the
  // separator ("isMed = false;" becomes "isMed= true;"), turns "1" into a word, keeps a trailing
  // comment, and leaves a line without the key unchanged.
  struct Write {
    const char* line;
    bool value;
    const char* written;
  } writes[] = {
      // The colon form takes the semicolon with it, the equals form keeps it.
      {"isMed: false;", true, "isMed: true"},
      {"isMed = false;", true, "isMed= true;"},
      {"  isMed: true, // ОМС", false, "  isMed: false, // ОМС"},
      {"exports.isMed=1;", false, "exports.isMed= false;"},
      {"exports.other = 1;", true, "exports.other = 1;"},
  };
  for (const Write& w : writes)
    EXPECT_EQ(WriteSettingsFlag(w.line, w.value, "isMed"), w.written) << w.line;
}

TEST(RiskSettingsLines, ReplacementsAreLiteralAndGroupsOptional) {
  // The replacement is taken literally, so "$1\" is not a group reference: each of the two "ab"
  // matches in "abab" becomes "$1\" as written.
  EXPECT_EQ(ReplaceAllMatches("a(b)", "abab", "$1\\"), "$1\\$1\\");
  // Only the first capture of the first match is returned ("22", not "3"); no match gives nullopt,
  // while a malformed pattern throws instead of returning empty.
  EXPECT_EQ(MatchFirstGroup("x=(\\d+)", "y=1 x=22 x=3"), std::optional<std::string>("22"));
  EXPECT_EQ(MatchFirstGroup("x=(\\d+)", "y=1"), std::nullopt);
  EXPECT_THROW(MatchFirstGroup("(", "text"), Exception);
}

// Each test gets a scratch module root with a period folder named by the report date, a template
// settings.js with CRLF line ends and mixed "=" and ":" forms, and message boxes routed into
// messages_.
class RiskPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folders_.Root = scratch_ / "tarqRisks/";
    folders_.Period = scratch_ / "tarqRisks/2025-03-31";
    folders_.ReportDate = "2025-03-31";
    WriteAll(folders_.Root + "tarqRisks", "");
    WriteAll(folders_.Root + "templates/settings.js",
             "// Настройки модуля\r\n"
             "exports.isLife = false;\r\n"
             "exports.isOvs = true;\r\n"
             "exports.isMed = true;\r\n"
             "exports.calcConcentrationRisk = false; // по эмитентам\r\n"
             "exports.calcSharesRisk = true;\r\n"
             "exports.calcCreditRisk: true;\r\n"
             "exports.minLevelForCategory1 = 2.5;\r\n"
             "exports.precisionYTM = 0.0001;\r\n"
             "exports.reportDate = '2000-01-01';\r\n"
             "exports.rootDir = 'C:/old/';\r\n");
    // Recording "caption|text" lets a test check both parts of a message in one comparison;
    // returning answer_ lets a test decide confirmations such as the delete prompt.
    SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned) {
      messages_.push_back(caption + "|" + text);
      return answer_;
    });
  }
  // The hook captures this, so it is cleared before the fixture's vectors are destroyed.
  void TearDown() override { SetMessageHook({}); }

  // The services record paths instead of opening anything, so tests can see which log was viewed
  // and which results file was loaded.
  TRiskPage MakePage() {
    TRiskPageServices services;
    services.OpenFile = [this](const std::string& file) { opened_.push_back(file); };
    services.LoadResults = [this](const std::string& file) { loaded_.push_back(file); };
    return TRiskPage(folders_, services);
  }
  std::string Settings() const { return ReadAll(folders_.Period + "/settings.js"); }

  testing::ScratchFolder scratch_;
  TRiskFolders folders_;
  std::vector<std::string> messages_, opened_, loaded_;
  // Yes by default, so confirmations go ahead unless a test sets kIdNo.
  int answer_ = kIdYes;
};

TEST_F(RiskPageTest, LoadCopiesTheTemplateAndReadsTheOptions) {
  WriteAll(folders_.Root + "tarqRisks.qel",
           "<history><version id=\"1.0\"><date>01.02.2024</date></version>"
           "<version id=\"1.2\"><date>15.03.2025</date></version></history>");
  WriteAll(folders_.Root + "tarqRisks.html", "<html/>");
  TRiskPage page = MakePage();
  page.LoadRiskSettings();
  // With no settings.js in the period folder, loading copies the template there byte for byte.
  EXPECT_EQ(Settings(), ReadAll(folders_.Root + "templates/settings.js"));
  EXPECT_EQ(page.Insurance, TRiskPage::Ovs);
  EXPECT_TRUE(page.Oms);
  EXPECT_FALSE(page.FlowsPerSingleBond);
  // Risks follow the key order that saving writes (concentration, credit spread, interests,
  // shares, property, prices, currency, credit), so index 3 is calcSharesRisk and index 7 is
  // calcCreditRisk, read true in its colon form.
  EXPECT_EQ(page.Risks, (std::array<bool, 8>{false, false, false, true, false, false, false, true}));
  // The level is kept as the text of the file, not parsed.
  EXPECT_EQ(page.Cat1Level, "2.5");
  // PrecisionYTM is an index into kPrecisionItems, not the value itself.
  EXPECT_STREQ(kPrecisionItems[static_cast<size_t>(page.PrecisionYTM)], "0.0001");
  EXPECT_TRUE(page.VersionVisible);
  // The version shown is the last entry of the history file, 1.2, with its own date.
  EXPECT_EQ(page.VersionText, "Версия модуля: 1.2 от 15.03.2025");
  EXPECT_TRUE(page.SettingsButtonVisible);
  EXPECT_TRUE(page.RunEnabled);
  EXPECT_FALSE(page.SaveVisible);
  EXPECT_TRUE(page.Calculations.empty());

  // A precision the list does not hold selects nothing; no versions file
  // hides the version.
  fs::remove(folders_.Root + "tarqRisks.qel");
  // A settings.js already in the period folder is read as it is; with neither isLife nor isOvs,
  // the insurance falls back to Other, and with no risk ticked the run stays disabled.
  WriteAll(folders_.Period + "/settings.js", "precisionYTM = 0.5;\ncalcCreditRisk = false;\n");
  TRiskPage other = MakePage();
  other.LoadRiskSettings();
  EXPECT_EQ(other.PrecisionYTM, -1);
  EXPECT_FALSE(other.VersionVisible);
  EXPECT_FALSE(other.RunEnabled);
  EXPECT_EQ(other.Insurance, TRiskPage::Other);

  // No module folders: nothing is touched.
  fs::remove_all(folders_.Period);
  // Without folders, loading returns without creating the period folder.
  TRiskPage none(TRiskFolders{}, {});
  none.LoadRiskSettings();
  EXPECT_FALSE(fs::exists(folders_.Period));
}

TEST_F(RiskPageTest, SaveRefusesBadOptionsAndRewritesTheKnownKeys) {
  TRiskPage page = MakePage();
  page.LoadRiskSettings();
  const std::string before = Settings();
  // A level is refused when it is zero, uses a comma, is not a number, is empty, is infinite or
  // has text after it; each refusal moves focus back to the level field.
  for (const char* level : {"0", "0,5", "abc", "", "inf", "0.5; x = 1"}) {
    page.Cat1Level = level;
    EXPECT_FALSE(page.SaveSettings()) << level;
    EXPECT_EQ(page.Focus, TRiskPage::Cat1LevelFocus);
  }
  EXPECT_EQ(messages_.back(), "Внимание|Уровень значимости должен быть числом");
  page.Cat1Level = "0.75";
  page.Risks.fill(false);
  EXPECT_FALSE(page.SaveSettings());
  EXPECT_EQ(page.Focus, TRiskPage::FirstRiskFocus);
  EXPECT_EQ(messages_.back(), "Внимание|Вы не отметили ни одного риска для расчета!");
  // None of the refused saves touched the file.
  EXPECT_EQ(Settings(), before);

  page.Insurance = TRiskPage::Life;
  page.Oms = false;
  page.Risks[0] = true;
  page.PrecisionYTM = 0;
  // A changed option shows the save button; a successful save hides it again and enables the run.
  page.OptionChanged();
  EXPECT_TRUE(page.SaveVisible);
  ASSERT_TRUE(page.SaveSettings());
  EXPECT_FALSE(page.SaveVisible);
  EXPECT_TRUE(page.RunEnabled);
  // Equals-form flags become "key= value;", while the colon line loses its semicolon; number keys
  // keep " = ", and precision index 0 is written as 0.01. Report date and root come from the
  // folders; the comment and the CRLF endings stay.
  EXPECT_EQ(Settings(),
            "// Настройки модуля\r\n"
            "exports.isLife= true;\r\n"
            "exports.isOvs= false;\r\n"
            "exports.isMed= false;\r\n"
            "exports.calcConcentrationRisk= true; // по эмитентам\r\n"
            "exports.calcSharesRisk= false;\r\n"
            "exports.calcCreditRisk: false\r\n"
            "exports.minLevelForCategory1 = 0.75;\r\n"
            "exports.precisionYTM = 0.01;\r\n"
            "exports.reportDate = '2025-03-31';\r\n"
            "exports.rootDir = '" + folders_.Root + "';\r\n");
}

// An LF file without risk keys comes back with CRLF endings. isLife = 0 is rewritten as false, and
// an empty line and all eight risk keys in fixed order are appended, with Risks[6] giving
// calcCurrencyRisk true. The other keys it lacks are not added.
TEST_F(RiskPageTest, SaveAddsTheRiskKeysToASettingsFileWithoutThem) {
  // Bytes that are not UTF-8 stay as they were.
  WriteAll(folders_.Period + "/settings.js", "// \xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8\nexports.isLife = 0;");
  TRiskPage page = MakePage();
  page.LoadRiskSettings();
  page.Risks[6] = true;
  ASSERT_TRUE(page.SaveSettings());
  EXPECT_EQ(Settings(),
            "// \xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8\r\n"
            "exports.isLife= false;\r\n"
            "\r\n"
            "exports.calcConcentrationRisk= false;\r\n"
            "exports.calcCreditSpreadRisk= false;\r\n"
            "exports.calcInterestsRisk= false;\r\n"
            "exports.calcSharesRisk= false;\r\n"
            "exports.calcPropertyRisk= false;\r\n"
            "exports.calcPricesRisk= false;\r\n"
            "exports.calcCurrencyRisk= true;\r\n"
            "exports.calcCreditRisk= false;\r\n");
}

// Only regular files ending in .log become calculations, so notes.txt and the folder named
// folder.log are skipped. They are listed by name, so 04-01 comes first even though it was written
// second.
TEST_F(RiskPageTest, CalculationsListedSelectedOpenedLoadedAndDeleted) {
  const std::string results = folders_.Period + "/results/";
  WriteAll(results + "2025-04-02-10-00-00.log", "second");
  WriteAll(results + "2025-04-01-09-30-15.log", "first");
  WriteAll(results + "2025-04-01-09-30-15.xbrl", "<xbrl/>");
  WriteAll(results + "notes.txt", "");
  fs::create_directories(results + "folder.log");
  TRiskPage page = MakePage();
  page.LoadRiskSettings();
  ASSERT_EQ(page.Calculations.size(), 2u);
  EXPECT_EQ(page.Calculations[0].LogName, "2025-04-01-09-30-15.log");
  EXPECT_EQ(page.Calculations[1].LogName, "2025-04-02-10-00-00.log");
  EXPECT_NE(page.Calculations[0].Date, "");
  // Item joins the log name and its date with "=".
  EXPECT_EQ(page.Calculations[0].Item(), "2025-04-01-09-30-15.log=" + page.Calculations[0].Date);
  // With nothing selected, every button is off.
  EXPECT_FALSE(page.ViewEnabled || page.DeleteEnabled || page.LoadEnabled);

  // A log without results cannot be loaded.
  page.Select(1);
  // Loading needs a .xbrl with the log's base name next to it; 04-02 has only a log.
  EXPECT_TRUE(page.ViewEnabled && page.DeleteEnabled);
  EXPECT_FALSE(page.LoadEnabled);
  page.LoadSelected();
  EXPECT_TRUE(loaded_.empty());
  page.Select(0);
  EXPECT_TRUE(page.LoadEnabled);
  page.ViewSelected();
  page.LoadSelected();
  EXPECT_EQ(opened_, std::vector<std::string>{results + "2025-04-01-09-30-15.log"});
  EXPECT_EQ(loaded_, std::vector<std::string>{results + "2025-04-01-09-30-15.xbrl"});

  // Answering No keeps both calculations; Yes removes the log together with its .xbrl and clears
  // the selection.
  answer_ = kIdNo;
  page.DeleteSelected();
  EXPECT_EQ(messages_, std::vector<std::string>{"Предупреждение|Расчет будет удален. Продолжить?"});
  EXPECT_EQ(page.Calculations.size(), 2u);
  answer_ = kIdYes;
  page.DeleteSelected();
  EXPECT_EQ(page.Calculations.size(), 1u);
  EXPECT_FALSE(fs::exists(results + "2025-04-01-09-30-15.log"));
  EXPECT_FALSE(fs::exists(results + "2025-04-01-09-30-15.xbrl"));
  EXPECT_EQ(page.Selected, -1);
  // With nothing selected the buttons do nothing.
  page.DeleteSelected();
  page.ViewSelected();
  // Still two messages and one open show that no prompt or view happened.
  EXPECT_EQ(messages_.size(), 2u);
  EXPECT_EQ(opened_.size(), 1u);
}

// Each part is zero-padded to two digits: 9:05:07 gives "09-05-07".
TEST(RiskCalculationName, LocalTimeJoinedByDashes) {
  EXPECT_EQ(RiskCalculationName(EncodeDate(2025, 4, 1) + EncodeTime(9, 5, 7, 0)),
            "2025-04-01-09-05-07");
}

// The run's services feed the configured validation errors and a fixed 13-byte XBRL,
// "<xbrli:xbrl/>", and count how often the window is shown.
class RiskRunTest : public RiskPageTest {
 protected:
  TRiskRunServices Services() {
    TRiskRunServices services;
    services.Validate = [this](TStringList& errors) {
      for (const std::string& error : validationErrors_) errors.Add(error);
    };
    services.GetOutXbrl = [](TStream& stream) {
      const std::string xbrl = "<xbrli:xbrl/>";
      stream.WriteBuffer(xbrl.data(), static_cast<int64_t>(xbrl.size()));
    };
    services.Show = [this] { ++shown_; };
    return services;
  }
  // Delivers the module's output until its end has been handled.
  void WaitForEnd(TRiskRun& run) {
    // The 60-second bound keeps a module that never ends from hanging the test, and the assertion
    // below then fails it; the short sleep keeps the loop from spinning.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (run.Running() && std::chrono::steady_clock::now() < bound) {
      timers_.TickOnce();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(run.Running());
  }
  std::vector<std::string> Results() {
    std::vector<std::string> names;
    if (fs::exists(folders_.Period + "/results")) names = test::Names(folders_.Period + "/results");
    return names;
  }

  TTickedTimers timers_;
  std::vector<std::string> validationErrors_;
  int shown_ = 0;
};

TEST_F(RiskRunTest, ModuleRunsOnTheDataAndItsLogAndResultsAreFiled) {
  fs::create_directories(folders_.Period);
  folders_.Command = TARQ_RISKS_STANDIN;
  TRiskRun run(Services());
  int closed = 0;
  // Execute shows the window once and writes data.xbrl before returning, while the module is still
  // running.
  run.Execute(folders_, [&] { ++closed; });
  EXPECT_EQ(shown_, 1);
  EXPECT_TRUE(run.Running());
  EXPECT_EQ(ReadAll(folders_.Period + "/data/data.xbrl"), "<xbrli:xbrl/>");
  WaitForEnd(run);
  EXPECT_TRUE(messages_.empty());

  const std::vector<std::string>& lines = run.Lines();
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0].rfind("Начало операции: ", 0), 0u);
  EXPECT_EQ(lines[1], "Запуск валидации текущих данных...");
  EXPECT_EQ(lines[2], "Валидация завершена без ошибок");
  EXPECT_EQ(lines[3], "Создание XBRL-файла для модуля расчета рисков...");
  EXPECT_EQ(lines[4], "XBRL файл создан: " + folders_.Period + "/data/data.xbrl");
  EXPECT_EQ(lines[5], "Запуск модуля расчета.");
  EXPECT_EQ(lines[6], "Настройки: " + folders_.Period + "/settings.js");
  // Root ends with "/", so parent_path drops only that slash: the working folder is the root
  // folder itself.
  EXPECT_EQ(lines[7], "Рабочая папка: " + fs::path(folders_.Root).parent_path().string());
  // The pieces without a line end go onto the last line.
  EXPECT_EQ(lines[9], "Данные: 13 байтРасчет окончен. Конец");
  EXPECT_EQ(lines.back().rfind("Операция завершена: ", 0), 0u);

  const std::vector<std::string> results = Results();
  ASSERT_EQ(results.size(), 2u);
  // The log and the results share a name, taken from the log by cutting off ".log".
  const std::string name = results[0].substr(0, results[0].size() - 4);
  EXPECT_EQ(results[0], name + ".log");
  EXPECT_EQ(results[1], name + ".xbrl");
  EXPECT_EQ(ReadAll(folders_.Period + "/results/" + name + ".xbrl"), "<xbrli:xbrl/>");
  std::string log;
  // The filed log is exactly the run's lines, each ended with CRLF.
  for (const std::string& line : lines) log += line + "\r\n";
  EXPECT_EQ(ReadAll(folders_.Period + "/results/" + results[0]), log);

  // The page sees it as a calculation whose results can be loaded.
  TRiskPage page = MakePage();
  page.LoadRiskSettings();
  ASSERT_EQ(page.Calculations.size(), 1u);
  page.Select(0);
  EXPECT_TRUE(page.LoadEnabled);

  // The close callback runs on Close, not when the module ends.
  EXPECT_EQ(closed, 0);
  run.Close();
  EXPECT_EQ(closed, 1);
}

TEST_F(RiskRunTest, ModuleWithoutResultsLeavesALogOnly) {
  fs::create_directories(folders_.Period);
  folders_.Command = std::string(TARQ_RISKS_STANDIN) + " --no-results";
  TRiskRun run(Services());
  run.Execute(folders_, nullptr);
  // A second start while the module runs is refused.
  run.Execute(folders_, nullptr);
  EXPECT_EQ(messages_,
            std::vector<std::string>{"Внимание|Расчет уже выполняется. Дождитесь его окончания."});
  WaitForEnd(run);
  const std::vector<std::string> results = Results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(fs::path(results[0]).extension(), ".log");
  TRiskPage page = MakePage();
  page.LoadRiskSettings();
  page.Select(0);
  EXPECT_FALSE(page.LoadEnabled);
}

// Validation runs before anything is written: the period folder is not even created here, and
// there is no data folder afterwards.
TEST_F(RiskRunTest, ValidationErrorsStopBeforeAnythingIsWritten) {
  folders_.Command = TARQ_RISKS_STANDIN;
  validationErrors_ = {"Ошибка 1", "Ошибка 2"};
  TRiskRun run(Services());
  run.Execute(folders_, nullptr);
  EXPECT_FALSE(run.Running());
  EXPECT_EQ(messages_, std::vector<std::string>{"Ошибки|Операция прервана. Ошибки валидации."});
  // Five lines: start, validation start, the two errors, then the summary.
  ASSERT_EQ(run.Lines().size(), 5u);
  EXPECT_EQ(run.Lines()[2], "Ошибка 1");
  EXPECT_EQ(run.Lines()[4], "Валидация завершена с ошибками");
  EXPECT_FALSE(fs::exists(folders_.Period + "/data"));
}

// A command that cannot start still ends the run and files its log; the failure line comes just
// before the final line.
TEST_F(RiskRunTest, AModuleThatCannotStartIsSaidInTheLog) {
  fs::create_directories(folders_.Period);
  folders_.Command = folders_.Root + "no-such-module";
  TRiskRun run(Services());
  run.Execute(folders_, nullptr);
  WaitForEnd(run);
  const std::vector<std::string>& lines = run.Lines();
  ASSERT_GE(lines.size(), 2u);
  // The failure is the second-to-last line, before the operation's end line.
  EXPECT_EQ(lines[lines.size() - 2].rfind("Не удалось запустить модуль расчета: ", 0), 0u);
  EXPECT_EQ(Results().size(), 1u);
}

}  // namespace
}  // namespace tarq
