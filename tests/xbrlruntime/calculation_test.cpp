// Calculation jobs through process2: formulas and assertions computing a
// page's facts over several passes, open axes, facts made new, synonyms,
// skipped items, and the result as the client reloads it.
#include <chrono>
#include <regex>
#include <set>
#include <thread>

#include "core/instance.h"
#include "tests/xbrlruntime/jobsfixture.h"
#include "xbrlruntime/core/instancexml.h"

namespace tarq::test {
namespace {

// Runs calculation jobs through the JobsTest fixture and checks what they return. Each test builds
// a page of facts with Context and Add and lists items, each naming a target concept, a formula or
// library assertion, and a period. It then compares the returned instance document as DescribeXml
// prints it. SetUp uploads model F1 and a library with two assertions. C_PROFIT has an "$var eq
// expression" test from which profit can be computed. C_BAD tests with gt, so nothing can be
// computed from it. The pass count given to Calculate lets items that read each other's results
// settle.
const char kCalcLibrary[] = R"([assertion C_PROFIT]
test=$profit eq $rev - $costs
var.profit=dem:Profit
var.rev=dem:Revenue
var.costs=dem:Costs
fallback.costs=0
[assertion C_BAD]
test=$profit gt $rev
var.profit=dem:Profit
var.rev=dem:Revenue
)";

// The context ids an instance document uses.
std::set<std::string> ContextIds(const std::string& xml) {
  std::set<std::string> ids;
  // Captures the id attribute of each xbrli:context element. The set drops duplicates and sorts
  // the ids, so two documents compare equal when they declare the same ids in any order.
  const std::regex id(R"(<xbrli:context id="([^"]+)\")");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), id); it != std::sregex_iterator(); ++it)
    ids.insert((*it)[1]);
  return ids;
}

class CalculationTest : public JobsTest {
 protected:
  // Every test of this fixture calculates against model F1 and this library, so both are uploaded
  // before the test body runs.
  void SetUp() override {
    UploadModel("F1");
    UploadLibrary("calc.lib", kCalcLibrary);
  }

  // The page of one year: revenue and costs, the computed cells at zero as
  // the client sends them.
  static TFactSet Page() {
    TFactSet page;
    TStoreContext year = Context(kYear);
    // Index 7 has no effect on the values. The first test looks for model="F1" index="7" in the
    // result to show the index comes back.
    year.ModelIndexes["F1"] = 7;
    Add(page, year, "dem:Revenue", "1000", "F1:1:2");
    Add(page, year, "dem:Costs", "600", "F1:2:2");
    // The three computed concepts share model key F1:9:2 and start at 0, so a nonzero value in the
    // result shows that the calculation wrote it.
    for (const char* computed : {"dem:Profit", "dem:Tax", "dem:Net"}) Add(page, year, computed, "0", "F1:9:2");
    return page;
  }
};

TEST_F(CalculationTest, ChainedFormulasSettleOverThePasses) {
  TCalculateItems items;
  AddItem(items, "dem:Net", "[dem:Profit] - [dem:Tax]", kYear);
  AddItem(items, "dem:Tax", "dem:Profit * 0.2", kYear);
  AddItem(items, "dem:Profit", "C_PROFIT", kYear);
  // Items are listed with dependants first. With one pass only Profit gets a value, via C_PROFIT:
  // 1000 - 600 = 400. Tax and Net still see Profit and Tax at 0, so they stay 0.
  const std::string once = Calculate("F1", items, Page(), 1);
  EXPECT_EQ(DescribeXml(once),
            "dem:Costs@01.01.2024-31.12.2024=600\n"
            "dem:Net@01.01.2024-31.12.2024=0\n"
            "dem:Profit@01.01.2024-31.12.2024=400\n"
            "dem:Revenue@01.01.2024-31.12.2024=1000\n"
            "dem:Tax@01.01.2024-31.12.2024=0\n");
  // Three passes let the chain settle: Profit 400, then Tax 400 * 0.2 = 80, then Net 400 - 80 =
  // 320.
  const std::string thrice = Calculate("F1", items, Page(), 3);
  EXPECT_EQ(DescribeXml(thrice),
            "dem:Costs@01.01.2024-31.12.2024=600\n"
            "dem:Net@01.01.2024-31.12.2024=320\n"
            "dem:Profit@01.01.2024-31.12.2024=400\n"
            "dem:Revenue@01.01.2024-31.12.2024=1000\n"
            "dem:Tax@01.01.2024-31.12.2024=80\n");
  // The page comes back as it went, computed values aside: its context ids,
  // model index, model keys, units and decimals.
  TMemoryStream sent;
  // The same page, serialised as the client would send it, is the reference for the context ids of
  // the result.
  WriteInstanceDocument(Page(), sent);
  const std::string sentXml(static_cast<const char*>(sent.Memory()), static_cast<size_t>(sent.Size()));
  EXPECT_EQ(ContextIds(thrice), ContextIds(sentXml));
  // All facts of the page share one year context, so the result must not introduce new contexts.
  EXPECT_EQ(ContextIds(thrice).size(), 1u);
  EXPECT_NE(thrice.find(R"(model="F1" index="7")"), std::string::npos) << thrice;
  EXPECT_NE(thrice.find(R"(_addInfo="F1:9:2")"), std::string::npos);
  EXPECT_NE(thrice.find(R"(_addInfo="F1:1:2")"), std::string::npos);
  EXPECT_NE(thrice.find(R"(unitRef="RUB" decimals="2")"), std::string::npos);

  // The client reloads the result into its page's instance.
  TInstance instance;
  TMemoryStream result;
  result.WriteBuffer(thrice.data(), static_cast<int64_t>(thrice.size()));
  // Rewinds so that LoadFromStream reads the document from its start.
  result.SetPosition(0);
  instance.LoadFromStream(result, 0);
  TReadVersion version(instance);
  TFactsList net;
  // Facts are filtered only by the concept name dem:Net. The other filters are passed empty or
  // null, and the read version supplies the version number.
  instance.FindFacts(version.Number(), net, nullptr, true, "", nullptr, nullptr, nullptr, "", "dem:Net");
  ASSERT_EQ(net.Count(), 1);
  EXPECT_EQ(net.GetItem(0)->GetValue(), "320");
  // The model key survives the round trip, so the reloaded fact stays tied to its cell.
  EXPECT_EQ(net.GetItem(0)->ModelKey, "F1:9:2");
}

TEST_F(CalculationTest, AnOpenAxisItemComputesEveryMember) {
  TFactSet page;
  for (int i = 1; i <= 3; ++i) {
    const TStoreContext member = Context(kYear, {"dem:CounterpartyAxis=P" + std::to_string(i)});
    Add(page, member, "dem:Revenue", std::to_string(i * 100));
    Add(page, member, "dem:Share", "0");
  }
  // This Share fact has no axis member, so the item's CounterpartyAxis=* filter does not match it
  // and it stays 0.
  Add(page, Context(kYear), "dem:Share", "0");
  TCalculateItems items;
  // Each member's Share is its own Revenue divided by 3, shown with two decimals: 100/3 = 33.33,
  // 200/3 = 66.67, 300/3 = 100.
  AddItem(items, "dem:Share", "[dem:Revenue] / 3", kYear, {"dem:CounterpartyAxis=*"});
  EXPECT_EQ(DescribeXml(Calculate("F1", items, page)),
            "dem:Revenue@01.01.2024-31.12.2024[dem:CounterpartyAxis=P1]=100\n"
            "dem:Revenue@01.01.2024-31.12.2024[dem:CounterpartyAxis=P2]=200\n"
            "dem:Revenue@01.01.2024-31.12.2024[dem:CounterpartyAxis=P3]=300\n"
            "dem:Share@01.01.2024-31.12.2024=0\n"
            "dem:Share@01.01.2024-31.12.2024[dem:CounterpartyAxis=P1]=33.33\n"
            "dem:Share@01.01.2024-31.12.2024[dem:CounterpartyAxis=P2]=66.67\n"
            "dem:Share@01.01.2024-31.12.2024[dem:CounterpartyAxis=P3]=100\n");
}

// The model's debt cell has the unit RUB and two decimals.
TEST_F(CalculationTest, AFactTheItemNamesExactlyIsMadeWithItsCellsUnit) {
  TFactSet page;
  Add(page, Context(kYear), "dem:Revenue", "1000");
  // The page now carries no unit at all, so any RUB unit in the result can only come from the
  // model's Debt cell.
  page.Units.clear();
  page.Facts.back().Unit.clear();
  TCalculateItems items;
  // Debt is absent from the page and asked for at the single date 2024-12-31. Its value 100.456
  // appears rounded to the cell's two decimals as 100.46.
  AddItem(items, "dem:Debt", "100 + 0.456", "i:2024-12-31");
  const std::string result = Calculate("F1", items, page);
  EXPECT_EQ(DescribeXml(result),
            "dem:Debt@31.12.2024=100.46\n"
            "dem:Revenue@01.01.2024-31.12.2024=1000\n");
  EXPECT_NE(result.find(R"(<xbrli:unit id="RUB">)"), std::string::npos) << result;
  EXPECT_NE(result.find("iso4217:RUB"), std::string::npos);
  EXPECT_NE(result.find(R"(unitRef="RUB" decimals="2")"), std::string::npos);
}

TEST_F(CalculationTest, SynonymsStandInOnlyWhenSent) {
  TCalculateItems items;
  AddItem(items, "dem:Profit", "[dem:OldRevenue] * 2", kYear);
  // The synonym text maps dem:OldRevenue to dem:Sales and dem:Revenue. The page has Revenue 1000,
  // so Profit = 1000 * 2 = 2000.
  const std::string with = Calculate("F1", items, Page(), 2, "; synonyms\ndem:OldRevenue=dem:Sales, dem:Revenue\n");
  EXPECT_NE(DescribeXml(with).find("dem:Profit@01.01.2024-31.12.2024=2000\n"), std::string::npos)
      << with;
  const std::string without = Calculate("F1", items, Page(), 2);
  // Without the synonyms, OldRevenue matches no fact on the page and Profit keeps the page's 0.
  EXPECT_NE(DescribeXml(without).find("dem:Profit@01.01.2024-31.12.2024=0\n"), std::string::npos);
}

TEST_F(CalculationTest, ItemsThatCannotComputeAreSkippedAndLogged) {
  TCalculateItems items;
  AddItem(items, "dem:Profit", "C_BAD", kYear);
  AddItem(items, "dem:Tax", "[dem:Revenue] +", kYear);
  AddItem(items, "dem:Net", "[dem:Revenue] div [dem:Zero]", kYear);
  AddItem(items, "dem:Costs", "[dem:Revenue] * 0.5", kYear);
  // Only Costs is computed, as 1000 * 0.5 = 500. The three failing items keep their page values
  // and do not stop the job.
  EXPECT_EQ(DescribeXml(Calculate("F1", items, Page())),
            "dem:Costs@01.01.2024-31.12.2024=500\n"
            "dem:Net@01.01.2024-31.12.2024=0\n"
            "dem:Profit@01.01.2024-31.12.2024=0\n"
            "dem:Revenue@01.01.2024-31.12.2024=1000\n"
            "dem:Tax@01.01.2024-31.12.2024=0\n");
  // The log has one warning per failing item, in item order. C_BAD is not an eq test, the trailing
  // + is a parse error at position 16, and the div meets a zero divisor.
  EXPECT_EQ(Logs(Place(), 2),
            "Предупреждение: Пересчет: Показатель dem:Profit не пересчитан: проверка соотношения "
            "C_BAD не вида \"$переменная eq выражение\" с его переменной\n"
            "Предупреждение: Пересчет: Показатель dem:Tax не пересчитан: формула \"[dem:Revenue] "
            "+\" не является соотношением библиотеки, Ошибка в формуле, позиция 16: неожиданный "
            "конец формулы\n"
            "Предупреждение: Пересчет: Показатель dem:Net: Деление на ноль\n");
}

TEST_F(CalculationTest, AnEmptyPageGivesAResultTheClientTakesAsFinished) {
  const std::string result = Calculate("F1", TCalculateItems(), TFactSet());
  // Even with no facts the answer is a full document of more than 100 bytes rather than an empty
  // string, while it describes no facts.
  EXPECT_GT(result.size(), 100u);
  EXPECT_EQ(DescribeXml(result), "");
}

TEST_F(CalculationTest, UnknownFailedAndDeliveredJobsAnswerErrors) {
  // 4711 was never started, so polling it answers an error.
  EXPECT_NE(PollError("GET_CALC_PROGRESS", 4711), "");

  // This job's id is kept only for the polling below. The Calculate that follows runs a separate
  // job to its end.
  const int32_t job = StartCalculation("F1", TCalculateItems(), Page(), 2, nullptr);
  ASSERT_NE(Calculate("F1", TCalculateItems(), Page()), "");
  // Polled until its result came, then forgotten.
  std::string error;
  // However slow the machine, the job ends: bounded by time, not by polls.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (error.empty() && std::chrono::steady_clock::now() < deadline) {
    TCall call("GET_CALC_PROGRESS", Place());
    call.Args().WriteInteger(job);
    auto answer = Run(call);
    error = answer->Error;
    if (!error.empty()) break;
    TtarqReader& reader = answer->Reader();
    // A successful answer is read through in the order it is written: two integers, a string and
    // the result stream.
    reader.ReadInteger();
    reader.ReadInteger();
    reader.ReadString();
    TMemoryStream result;
    reader.ReadStream(result);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The loop stops at the first error. Expecting the not-found text rules out an empty error left
  // by the deadline.
  EXPECT_NE(error.find("не найдено"), std::string::npos) << error;

  // A request that does not read fails at once.
  TCall bad("CALCULATE2", Place());
  bad.Args().WriteString("F1");
  TMemoryStream items;
  // The items stream holds two raw bytes instead of written items, and the page stream that
  // follows is empty.
  items.WriteBuffer("\x05\x00", 2);
  bad.Args().WriteStream(items);
  TMemoryStream xml;
  bad.Args().WriteStream(xml);
  bad.Args().WriteInteger(2);
  EXPECT_NE(Run(bad)->Error, "");
}

}  // namespace
}  // namespace tarq::test
