// Validation jobs through process2: the records of a run in the order the
// protocol renderer needs them, limits, structure errors, cancellation, the
// check of users' own formulas, VALIDATE; and the run itself over a clock
// the test drives.
#include <atomic>

#include "tests/xbrlruntime/jobsfixture.h"
#include "xbrlruntime/core/instancexml.h"
#include "xbrlruntime/core/library.h"
#include "xbrlruntime/core/validation.h"

namespace tarq::test {
namespace {

// Four assertions in two roles over the facts that SetUp stores. A_PROFIT gives costs a fallback
// of 0, B_TOTAL leaves the counterparty axis open for its parts, and B_GROWTH binds its prior
// through period=@pye. B_TOTAL and B_GROWTH set no severity.
const char kValidationLibrary[] = R"([concept dem:CompanyName]
label=Наименование организации
type=string
[concept dem:Revenue]
label=Выручка
type=monetary
[concept dem:Due]
label=Срок
type=date
[role Роль А]
[role Роль Б]
[assertion A_PROFIT]
role=Роль А
severity=ERROR
message=Прибыль равна выручке за вычетом расходов
test=$profit eq $rev - $costs
var.profit=dem:Profit
var.rev=dem:Revenue
var.costs=dem:Costs
fallback.costs=0
[assertion A_NAME]
role=Роль А
severity=WARNING
message=Наименование заполнено
test=string-length($name) gt 0
var.name=dem:CompanyName
[assertion B_TOTAL]
role=Роль Б
message=Задолженность равна сумме по контрагентам
test=$debt eq sum($parts)
var.debt=dem:Debt
var.parts=dem:DebtPart ; dims=dem:CounterpartyAxis=*
[assertion B_GROWTH]
role=Роль Б
message=Задолженность выросла не более чем вдвое
test=$debt le $prior * 2
var.debt=dem:Debt
var.prior=dem:Debt ; period=@pye
)";

// Every test starts from the same library and stored facts. They are arranged so that A_PROFIT and
// B_TOTAL each fire in one context, while A_NAME and B_GROWTH hold.
class ValidationTest : public JobsTest {
 protected:
  void SetUp() override {
    UploadLibrary("test.lib", kValidationLibrary);
    TFactSet set;
    // This year 1000 - 600 = 400, so A_PROFIT holds. Last year has no costs, so the fallback gives
    // 500 - 0 = 500 against a profit of 100, and it fires.
    Add(set, Context(kYear), "dem:Revenue", "1000");
    Add(set, Context(kYear), "dem:Costs", "600");
    Add(set, Context(kYear), "dem:Profit", "400");
    Add(set, Context(kPriorYear), "dem:Revenue", "500");
    Add(set, Context(kPriorYear), "dem:Profit", "100");
    Add(set, Context(kDate), "dem:CompanyName", "ООО Ромашка");
    // Debt 300 against parts 100 + 150 = 250 makes B_TOTAL fire. Against last date's 200, 300
    // stays within 2 * 200 = 400, so B_GROWTH holds.
    Add(set, Context(kDate), "dem:Debt", "300");
    Add(set, Context(kDate, {"dem:CounterpartyAxis=P1"}), "dem:DebtPart", "100");
    Add(set, Context(kDate, {"dem:CounterpartyAxis=P2"}), "dem:DebtPart", "150");
    Add(set, Context(kPriorDate), "dem:Debt", "200");
    Store(set);
  }
};

TEST_F(ValidationTest, RecordsComeInTheOrderTheProtocolNeeds) {
  const int32_t job = StartTests("Роль А\r\nРоль Б", 5, 120);
  EXPECT_GT(job, 0);
  const std::vector<std::string> records = Records(job);
  // KindsOf lists the kinds of the non-empty records. Each role gives a kind 9 title first. An
  // assertion that fires then gives one kind 3 test, and for each firing a kind 2 message with one
  // kind 5 per variable. Then each assertion gives a kind 1 result, and the role ends with a kind
  // 10 closing. A_NAME and B_GROWTH hold, so they add only their kind 1.
  ASSERT_EQ(KindsOf(records), "9 3 2 5 5 5 1 1 10 9 3 2 5 5 1 1 10 ");
  EXPECT_EQ(records[0], "9\b0\b0\bРоль А\b\b");
  EXPECT_EQ(records[1], "3\b0\b0\b\b$profit eq $rev - $costs\b");
  EXPECT_EQ(records[2], "2\b0\b0\bA_PROFIT\bПрибыль равна выручке за вычетом расходов\b");
  // The failing context is last year's: profit 100, revenue 500, no costs.
  const TRecord profit = ParseRecord(records[3]);
  EXPECT_EQ(profit.Text, "profit");
  EXPECT_NE(profit.Data.find(R"("value":"100")"), std::string::npos) << profit.Data;
  EXPECT_NE(profit.Data.find(R"("period":"2023-01-01..2023-12-31")"), std::string::npos);
  EXPECT_NE(profit.Data.find(R"("contextId":"C)"), std::string::npos);
  EXPECT_NE(profit.Data.find(R"("info":"Единица RUB, точность 2")"), std::string::npos);
  // Costs has no fact in that context, so its variable shows the fallback 0 with an empty context
  // id and period.
  EXPECT_EQ(ParseRecord(records[5]).Data,
            R"({"concept":"dem:Costs","contextId":"","info":"0","period":"","value":"0"})");
  EXPECT_EQ(records[6], "1\b1\b4\bA_PROFIT\bERROR\b");
  EXPECT_EQ(records[7], "1\b2\b4\bA_NAME\bOK\b");
  // Role A closes with 2 and 1: this year's A_PROFIT and A_NAME hold, and last year's A_PROFIT
  // fires. Role B closes with 1 and 1 in the same way.
  EXPECT_EQ(records[8], "10\b2\b1\b\b\b");
  EXPECT_EQ(records[9], "9\b0\b0\bРоль Б\b\b");
  // The open axis binds an array of its facts.
  const TRecord parts = ParseRecord(records[13]);
  EXPECT_EQ(parts.Text, "parts");
  ASSERT_EQ(parts.Data.front(), '[');
  EXPECT_NE(parts.Data.find(R"("value":"100")"), std::string::npos);
  EXPECT_NE(parts.Data.find(R"("value":"150")"), std::string::npos);
  EXPECT_EQ(records[14], "1\b3\b4\bB_TOTAL\bERROR\b");
  // Across periods: 300 against last year's 200; last year has no prior.
  EXPECT_EQ(records[15], "1\b4\b4\bB_GROWTH\bOK\b");
  EXPECT_EQ(records[16], "10\b1\b1\b\b\b");
  // An empty line ends the run's records.
  EXPECT_EQ(records[17], "");
  // Cancelled after the end: forgotten, and a second cancel is harmless.
  EXPECT_EQ(Cancel(job), "");
  EXPECT_EQ(Cancel(job), "");
  // Once a finished job is cancelled its id is unknown, so polling it is an error.
  EXPECT_NE(PollError("GET_TESTS_PROGRESS", job), "");
}

TEST_F(ValidationTest, SelectionsOfSetsSingleIdsAndExclusions) {
  struct Case {
    const char* selection;
    const char* results;  // kind 9 titles and kind 1 ids in order
  };
  // Single ids without a set are grouped under their roles, in the order those roles first appear,
  // keeping the selection's order inside each role (B_GROWTH before B_TOTAL). A named set keeps
  // the given order. A role line after a set stands as its own group in library order, so B_TOTAL
  // runs twice. ^4_threads matches no assertion, yet A_NAME still runs.
  const Case cases[] = {
      {"#A_NAME", "[Роль А] A_NAME"},
      {"=Свой набор\r\n#B_GROWTH\r\n#A_NAME", "[Свой набор] B_GROWTH A_NAME"},
      {"#B_GROWTH\r\n#A_NAME\r\n#B_TOTAL", "[Роль Б] B_GROWTH B_TOTAL [Роль А] A_NAME"},
      {"Роль А\r\n^A_PROFIT\r\n^4_threads", "[Роль А] A_NAME"},
      {"Роль Б\r\n=Набор\r\n#B_TOTAL\r\nРоль А", "[Роль Б] B_TOTAL B_GROWTH [Набор] B_TOTAL "
                                                 "[Роль А] A_PROFIT A_NAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    std::string results;
    for (const std::string& line : Records(StartTests(c.selection))) {
      if (line.empty()) continue;
      const TRecord record = ParseRecord(line);
      // Titles after the first get a leading space and ids always do, giving strings like "[Роль
      // А] A_NAME".
      if (record.Kind == 9) results += std::string(results.empty() ? "" : " ") + "[" + record.Id + "]";
      if (record.Kind == 1) results += " " + record.Id;
    }
    EXPECT_EQ(results, c.results);
  }
}

TEST_F(ValidationTest, UnknownNamesAreNotedAndRunNothing) {
  const std::vector<std::string> records = Records(StartTests("#NOPE\r\nРоль В"));
  // Both names are unknown, so there are only kind 8 notes: no title, result or closing.
  ASSERT_EQ(KindsOf(records), "8 8 ");
  EXPECT_EQ(ParseRecord(records[0]).Data, "Соотношение NOPE не найдено в библиотеке таксономии");
  EXPECT_EQ(ParseRecord(records[1]).Data, "Роль \"Роль В\" не найдена в библиотеке таксономии");
}

TEST_F(ValidationTest, TheViolationsLimitShowsFewerFiringsButCountsAll) {
  TFactSet more;
  // Two more years where profit 1 is not revenue 5. A_PROFIT now fires in three contexts and holds
  // only this year.
  for (const char* year : {"d:2022-01-01:2022-12-31", "d:2021-01-01:2021-12-31"}) {
    Add(more, Context(year), "dem:Profit", "1");
    Add(more, Context(year), "dem:Revenue", "5");
  }
  Store(more);
  std::vector<std::string> records = Records(StartTests("#A_PROFIT", 1));
  // With limit 1 only one firing is shown, with its 3, its 2 and three 5s, yet the closing still
  // counts all 3 firing contexts.
  EXPECT_EQ(KindsOf(records), "9 3 2 5 5 5 1 10 ");
  EXPECT_EQ(records[7], "10\b1\b3\b\b\b");
  // A limit of 0 drops the firing records entirely, and the result's third field reads 1 instead
  // of 4.
  records = Records(StartTests("#A_PROFIT", 0));
  EXPECT_EQ(KindsOf(records), "9 1 10 ");
  EXPECT_EQ(records[1], "1\b1\b1\bA_PROFIT\bERROR\b");
  EXPECT_EQ(records[2], "10\b1\b3\b\b\b");
}

TEST_F(ValidationTest, StructureErrorsEndTheRunBeforeAnyRole) {
  // Three faults in three facts: a date not in YYYY-MM-DD form, a number with a decimal comma, and
  // a fact under a context with another entity.
  TFactSet bad;
  Add(bad, Context(kDate), "dem:Due", "31.12.2024");
  bad.Facts.back().Unit.clear();
  bad.Facts.back().Decimals.clear();
  Add(bad, Context(kDate), "dem:Amount", "12,5");
  TStoreContext orphan = Context(kDate);
  orphan.Entity = "1027700000001";
  Add(bad, orphan, "dem:Note", "текст");
  Store(bad);
  const std::vector<std::string> records = Records(StartTests("Роль А"));
  // Structure errors come only as kind 11 records. No role starts, so there is no title or
  // closing.
  ASSERT_EQ(KindsOf(records), "11 11 11 ");
  std::string texts;
  // The last record is the empty line that ends the run, so it is skipped. Kind 11 records carry
  // their text in Id.
  for (size_t i = 0; i + 1 < records.size(); ++i) texts += ParseRecord(records[i]).Id + "\n";
  EXPECT_NE(texts.find(": не указаны схема и идентификатор организации"), std::string::npos) << texts;
  EXPECT_NE(texts.find("Показатель dem:Amount в контексте C"), std::string::npos) << texts;
  EXPECT_NE(texts.find(": значение \"12,5\" не является числом"), std::string::npos) << texts;
  EXPECT_NE(texts.find(": значение \"31.12.2024\" не является датой в виде ГГГГ-ММ-ДД"),
            std::string::npos)
      << texts;

  // VALIDATE answers the same problems at once.
  TCall validate("VALIDATE", Place());
  auto answer = Run(validate);
  ASSERT_EQ(answer->Error, "");
  TStringList lines;
  answer->Reader().ReadStrings(lines);
  // One line per problem, matching the three kind 11 records above.
  EXPECT_EQ(lines.Count(), 3);
}

TEST_F(ValidationTest, AValidPlaceValidatesEmptyAndAMissingOneToo) {
  TCall validate("VALIDATE", Place());
  auto answer = Run(validate);
  TStringList lines;
  answer->Reader().ReadStrings(lines);
  EXPECT_EQ(lines.Count(), 0);
  // This place's entity has no stored data. VALIDATE answers without error, and the check must not
  // create the place.
  TCall missing("VALIDATE", Place("1027700000002"));
  auto none = Run(missing);
  EXPECT_EQ(none->Error, "");
  EXPECT_FALSE(Exists(Place("1027700000002")));
}

TEST_F(ValidationTest, LibraryProblemsAndAMissingLibraryAreValidationErrors) {
  std::vector<std::string> records = Records(StartTests("Роль А", 5, 0, "never.lib"));
  ASSERT_EQ(KindsOf(records), "11 ");
  EXPECT_EQ(ParseRecord(records[0]).Id,
            "Библиотека таксономии never.lib не загружена в XBRL-библиотеку");

  // The formula $a eq (1 has 8 characters, so position 9 is just past its end, where the closing
  // parenthesis is expected.
  UploadLibrary("broken.lib", "[assertion X]\nrole=Роль А\ntest=$a eq (1\n");
  records = Records(StartTests("Роль А", 5, 0, "broken.lib"));
  ASSERT_EQ(KindsOf(records), "11 ");
  EXPECT_EQ(ParseRecord(records[0]).Id,
            "Соотношение X (строка 1): Ошибка в формуле, позиция 9: ожидается \")\", а формула "
            "закончилась");
}

// An outside file uploaded to a scratch place is checked against the
// library this process read for the user's place.
TEST_F(ValidationTest, AScratchPlaceUsesTheLibraryOfItsName) {
  const std::string scratch = File("*12345/31.12.2024/demo/data.xbrldb");
  // PUT_XBRL takes an empty string, the instance document as a stream and a null string list.
  TCall put("^PUT_XBRL", scratch);
  put.Args().WriteString("");
  TFactSet outside;
  // An empty company name makes string-length 0, so A_NAME fires with its WARNING severity.
  Add(outside, Context(kDate), "dem:CompanyName", "");
  TMemoryStream xml;
  WriteInstanceDocument(outside, xml);
  put.Args().WriteStream(xml);
  put.Args().WriteStrings(nullptr);
  RunQuiet(put);
  const std::vector<std::string> records = Records(StartTests("#A_NAME", 5, 0, "test.lib", scratch));
  EXPECT_EQ(KindsOf(records), "9 3 2 5 1 10 ");
  EXPECT_EQ(records[4], "1\b1\b1\bA_NAME\bWARNING\b");
}

TEST_F(ValidationTest, UnknownJobsAreErrorsToPollButNotToCancel) {
  EXPECT_NE(PollError("GET_TESTS_PROGRESS", 12345), "");
  EXPECT_NE(PollError("GET_CALC_TESTS_PROGRESS", 12345), "");
  EXPECT_EQ(Cancel(12345), "");
  EXPECT_EQ(Cancel(12345, true), "");
  // A job of one kind is unknown to the other kind's commands.
  const int32_t job = StartTests("Роль А");
  EXPECT_NE(PollError("GET_CALC_TESTS_PROGRESS", job), "");
  Records(job);
  EXPECT_EQ(Cancel(job), "");
}

// Enough work that a cancel arrives in the middle: 200 assertions over 8000
// contexts each, a few hundred times the time a cancel takes to arrive.
TEST_F(ValidationTest, CancellingARunningValidationEndsItWithItsClosingRecords) {
  // 200 assertions, each testing $x ge 0 on dem:Big, so every context holds.
  std::string library = "[role Много]\n";
  for (int a = 0; a < 200; ++a)
    library += "[assertion M" + std::to_string(a) + "]\nrole=Много\ntest=$x ge 0\nvar.x=dem:Big\n";
  UploadLibrary("big.lib", library);
  TFactSet big;
  // Distinct axis members make 8000 separate contexts, each with one fact of 1.
  for (int i = 0; i < 8000; ++i)
    Add(big, Context(kDate, {"dem:CounterpartyAxis=P" + std::to_string(i)}), "dem:Big", "1");
  Store(big);
  const int32_t job = StartTests("Много", 5, 0, "big.lib");
  // Wait for the first result, then stop.
  std::vector<std::string> records;
  // Poll until the latest record is a kind 1 result, so that at least one assertion has finished
  // before the cancel. An empty line here would mean the run ended first, and the ASSERT stops the
  // test.
  while (records.empty() || ParseRecord(records.back()).Kind != 1) {
    TCall call("GET_TESTS_PROGRESS", Place());
    call.Args().WriteInteger(job);
    TStringList lines;
    Run(call)->Reader().ReadStrings(lines);
    for (int i = 0; i < lines.Count(); ++i) {
      ASSERT_NE(lines[i], "") << "ended before the cancel";
      records.push_back(lines[i]);
    }
  }
  EXPECT_EQ(Cancel(job), "");
  for (const std::string& record : Records(job)) records.push_back(record);
  // A cancelled run still ends with a kind 10 closing and then the empty line, so the closing is
  // second to last.
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records.back(), "");
  const TRecord closing = ParseRecord(records[records.size() - 2]);
  EXPECT_EQ(closing.Kind, 10);
  int results = 0;
  for (const std::string& record : records)
    if (!record.empty() && ParseRecord(record).Kind == 1) ++results;
  EXPECT_LT(results, 200);
  // Every finished assertion held in all 8000 contexts, so the closing counts 8000 per result: for
  // example, 3 results give 24000. Fewer than 200 results shows the cancel cut the run short.
  EXPECT_EQ(closing.Number, std::to_string(8000 * results));
  EXPECT_EQ(Cancel(job), "");
  EXPECT_NE(PollError("GET_TESTS_PROGRESS", job), "");
}

TEST_F(ValidationTest, UsersOwnFormulasAreCheckedAgainstTheirFacts) {
  TCalculateItems items;
  // This year's item holds (1000 - 600 = 400) and yields only a kind 1 OK, so its FormulaText
  // never shows.
  AddItem(items, "dem:Profit", "[dem:Revenue] - dem:Costs", kYear);
  items.GetItem(0)->Model = "F1";
  items.GetItem(0)->FormulaText = "Прибыль = выручка - расходы";
  // Last year has no costs and this item no fallback, so costs shows an empty value with info 0
  // and the item fires. Without a FormulaText, its kind 2 message is the formula itself.
  AddItem(items, "dem:Profit", "[dem:Revenue] - [dem:Costs]", kPriorYear);
  items.GetItem(1)->Model = "F1";
  // Result ids join the model and the concept as Model#concept, here F2#dem:Revenue.
  AddItem(items, "dem:Revenue", "[dem:Sales] * 2", kYear);
  items.GetItem(2)->Model = "F2";
  items.GetItem(2)->CorrectFormulas = true;
  // An unfinished formula. Its kind 3 text carries the parse error at position 16, one past its 15
  // characters, and is followed by a kind 2 and a kind 1 with no variables.
  AddItem(items, "dem:Revenue", "[dem:Revenue] +", kYear);
  items.GetItem(3)->Model = "F3";

  std::vector<std::string> records = Records(StartFormulaTests(items), true);
  // Item 0 comes first as a bare kind 1. Items 1 to 3 each give a kind 3 and a kind 2, with any
  // variables, before their kind 1. The closing counts 1 holding and 3 failing.
  ASSERT_EQ(KindsOf(records), "9 1 3 2 5 5 5 1 3 2 5 5 1 3 2 1 10 ");
  EXPECT_EQ(records[0], std::string("9\b0\b0\b") + kFormulaTestsTitle + "\b\b");
  EXPECT_EQ(records[1], "1\b1\b4\bF1#dem:Profit\bOK\b");
  EXPECT_EQ(ParseRecord(records[2]).Text, "$Profit eq $Revenue - $Costs");
  EXPECT_EQ(records[3], "2\b0\b0\bF1#dem:Profit\b[dem:Revenue] - [dem:Costs]\b");
  EXPECT_EQ(ParseRecord(records[6]).Data,
            R"({"concept":"dem:Costs","contextId":"","info":"0","period":"","value":""})");
  EXPECT_EQ(records[7], "1\b2\b4\bF1#dem:Profit\bERROR\b");
  // No synonyms were sent: the flagged item finds no sales.
  EXPECT_EQ(ParseRecord(records[8]).Text, "$Revenue eq $Sales * 2");
  EXPECT_EQ(records[12], "1\b3\b4\bF2#dem:Revenue\bERROR\b");
  EXPECT_EQ(ParseRecord(records[14]).Text,
            "[dem:Revenue] + (Ошибка в формуле, позиция 16: неожиданный конец формулы)");
  EXPECT_EQ(records[16], "10\b1\b3\b\b\b");

  // With synonyms the flagged item reads sales as costs: 600 * 2 is not 1000
  // either, but now the variable shows the synonym's fact.
  records = Records(StartFormulaTests(items, "dem:Sales=dem:Costs\n"), true);
  ASSERT_EQ(KindsOf(records), "9 1 3 2 5 5 5 1 3 2 5 5 1 3 2 1 10 ");
  EXPECT_NE(ParseRecord(records[11]).Data.find(R"("value":"600")"), std::string::npos);
}

// The run itself, over a clock that moves a second per reading.
TEST(ValidationRun, AnAssertionPastItsTimeLimitIsReportedAsTimeout) {
  // SLOW fails in all ten contexts. QUICK binds dem:Y, which has no fact.
  std::shared_ptr<const TLibrary> library = TLibrary::Parse(
      "[assertion SLOW]\nrole=Р\ntest=$x ge 0\nvar.x=dem:X\n"
      "[assertion QUICK]\nrole=Р\ntest=1 eq 1\nvar.y=dem:Y\n");
  TFactSet facts;
  for (int i = 0; i < 10; ++i)
    FactsTest::Add(facts, FactsTest::Context("i:2024-12-31", {"dem:A=M" + std::to_string(i)}),
                   "dem:X", "-1");
  double now = 0;
  TValidationLimits limits;
  limits.Seconds = 3;
  // Each reading of the clock adds a second, so under a 3-second limit SLOW shows only three of
  // its ten firings before it is reported as TIMEOUT. The closing then reads 0 and 3.
  limits.Clock = [&] { return now += 1; };
  std::vector<std::string> records;
  RunAssertionTests(facts, *library, {}, "Р", limits,
                    [&](std::string record) { records.push_back(std::move(record)); });
  ASSERT_EQ(KindsOf(records), "9 3 2 5 2 5 2 5 1 1 10 ");
  EXPECT_EQ(records[8], "1\b1\b2\bSLOW\bTIMEOUT\b");
  EXPECT_EQ(records[10], "10\b0\b3\b\b\b");
}

// A fallback that cannot be evaluated is a firing with its error, showing
// the variables bound up to it in that context: never what another context
// bound, nor a variable not bound yet.
TEST(ValidationRun, AFallbackThatFailsShowsTheVariablesBoundUpToIt) {
  // x has no fact in 2024, and its fallback divides by zero. z comes after x.
  std::shared_ptr<const TLibrary> library = TLibrary::Parse(
      "[assertion F]\nrole=Р\nmessage=Сумма\ntest=$y + $x ge 0\n"
      "var.y=dem:Y\nvar.x=dem:X\nfallback.x=1 div 0\nvar.z=dem:Z\n");
  struct Case {
    const char* name;
    bool bindsFirst;  // an earlier context binds every variable
  };
  for (const Case& c : {Case{"in the first context", false}, Case{"after a bound one", true}}) {
    SCOPED_TRACE(c.name);
    TFactSet facts;
    // This 2023 context holds (1 + 2 ge 0), so it yields no firing records even though it binds y,
    // x and z.
    if (c.bindsFirst) {
      const TStoreContext bound = FactsTest::Context("i:2023-12-31");
      FactsTest::Add(facts, bound, "dem:Y", "1");
      FactsTest::Add(facts, bound, "dem:X", "2");
      FactsTest::Add(facts, bound, "dem:Z", "3");
    }
    FactsTest::Add(facts, FactsTest::Context("i:2024-12-31"), "dem:Y", "7");
    FactsTest::Add(facts, FactsTest::Context("i:2024-12-31"), "dem:Z", "8");
    std::vector<std::string> records;
    RunAssertionTests(facts, *library, {}, "Р", {},
                      [&](std::string record) { records.push_back(std::move(record)); });
    ASSERT_EQ(KindsOf(records), "9 3 2 5 5 1 10 ");
    EXPECT_EQ(ParseRecord(records[2]).Text, "Сумма (ошибка вычисления: Деление на ноль)");
    EXPECT_EQ(ParseRecord(records[3]).Text, "y");
    EXPECT_NE(ParseRecord(records[3]).Data.find(R"("value":"7")"), std::string::npos);
    EXPECT_EQ(ParseRecord(records[4]).Text, "x");
    // x failed in its fallback, so it is shown as an empty array. z, bound only after x, has no
    // record, and y shows this context's 7, not 2023's 1.
    EXPECT_EQ(ParseRecord(records[4]).Data, "[]");
  }
}

TEST(ValidationRun, AStopBeforeTheFirstRoleEndsWithTheEmptyLineAlone) {
  std::shared_ptr<const TLibrary> library =
      TLibrary::Parse("[assertion A]\nrole=Р\ntest=1 eq 1\nvar.x=dem:X\n");
  TFactSet facts;
  // The stop flag is already set, so no role starts.
  std::atomic<bool> stop{true};
  TValidationLimits limits;
  limits.Stop = &stop;
  std::vector<std::string> records;
  RunAssertionTests(facts, *library, {}, "Р", limits,
                    [&](std::string record) { records.push_back(std::move(record)); });
  EXPECT_EQ(KindsOf(records), "");
  // The single record is the empty line that ends every run.
  ASSERT_EQ(records.size(), 1u);
}

}  // namespace
}  // namespace tarq::test
