// Validation through the XBRL runtime, loaded with dlopen and driven through
// process2 as the system drives it: RUN_TESTS and its progress polled to the
// empty line, against one pass that only reads the same facts from SQLite.
//
// 100,000 facts: ten concepts in 10,000 contexts (two years of 5,000
// counterparties); 200 assertions, each over three of the concepts in every
// context.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/timesreporter.h"
#include "core/words.h"
#include "platform/stringlist.h"
#include "tests/xbrlruntime/runtimeharness.h"
#include "xbrlruntime/core/factset.h"
#include "xbrlruntime/core/factstore.h"
#include "xbrlruntime/core/placedb.h"
#include "xbrlruntime/core/sqlitedb.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;
using test::TCall;

constexpr int kMembers = 5000;
constexpr int kYears = 2;
constexpr int kConcepts = 10;
constexpr int kAssertions = 200;
constexpr int kFacts = kMembers * kYears * kConcepts;

std::string ConceptName(int c) { return "dem:C" + std::to_string(c); }

// Every assertion holds in most contexts and fails where the counterparty
// number is a multiple of its own, so that each run shows firings too.
std::string Library() {
  std::string text = "[role Проверки]\n";
  for (int a = 0; a < kAssertions; ++a) {
    text += "[assertion A" + std::to_string(a) + "]\nrole=Проверки\nmessage=Проверка " +
            std::to_string(a) + "\ntest=$x + $y ge $z - " + std::to_string(a % 7) + "\n";
    text += "var.x=" + ConceptName(a % kConcepts) + "\n";
    text += "var.y=" + ConceptName((a + 3) % kConcepts) + "\n";
    text += "var.z=" + ConceptName((a + 7) % kConcepts) + "\nfallback.y=0\n";
  }
  return text;
}

TFactSet Facts() {
  TFactSet set;
  set.Namespaces["dem"] = "http://www.tarq.example/xbrl/demo";
  set.Units["RUB"] = "iso4217:RUB";
  for (int year = 0; year < kYears; ++year) {
    for (int member = 0; member < kMembers; ++member) {
      TStoreContext context;
      context.Entity = "http://www.cbr.ru#1027700000001";
      context.Period.StartDate = EncodeDate(2023 + year, 1, 1);
      context.Period.EndDate = EncodeDate(2023 + year, 12, 31);
      context.Scenario.push_back({"dem:CounterpartyAxis", "dem:P" + std::to_string(member), ""});
      const size_t index = set.AddContext(std::move(context));
      for (int c = 0; c < kConcepts; ++c) {
        const int value = member % (c + 2) == 0 ? 1 : 1000 + member + c;
        set.Facts.push_back({index, ConceptName(c), std::to_string(value) + ".50", "RUB", "2",
                             "F1:" + std::to_string(member) + ":" + std::to_string(c), 0});
      }
    }
  }
  return set;
}

// The place, made once: the facts straight into its data file, the
// library through the runtime.
const std::string& Place() {
  static const std::string place = [] {
    char pattern[] = "/tmp/tarq-bench-validation-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(fs::path(Place()).parent_path().parent_path().parent_path(), ignored);
    });
    std::string p = folder + "/1027700000001/31.12.2024/demo/data.xbrldb";
    {
      std::unique_ptr<TSqlDatabase> db = OpenPlaceForWriting(p);
      TSqlTransaction transaction(*db);
      StoreFacts(*db, Facts(), Now());
      transaction.Commit();
    }
    TCall call("UPGRADE_PBC", p);
    call.Args().WriteString("bench.lib");
    call.Args().WriteString("1.0");
    TMemoryStream text;
    const std::string library = Library();
    text.WriteBuffer(library.data(), static_cast<int64_t>(library.size()));
    call.Args().WriteStream(text);
    if (!call.Run()->Error.empty()) std::abort();
    return p;
  }();
  return place;
}

// The client's run: RUN_TESTS, GET_TESTS_PROGRESS until the empty line
// (a millisecond apart rather than the client's second, so that the poll
// does not stand for the work), CANCEL_TESTS. Returns the records read.
size_t ValidateThroughRuntime() {
  TCall start("RUN_TESTS", Place());
  start.Args().WriteString("Проверки");
  start.Args().WriteInteger(5);
  start.Args().WriteInteger(0);
  start.Args().WriteString("bench.lib");
  const int32_t job = start.Run()->Reader().ReadInteger();
  size_t records = 0;
  for (bool ended = false; !ended;) {
    TCall poll("GET_TESTS_PROGRESS", Place());
    poll.Args().WriteInteger(job);
    auto answer = poll.Run();
    if (!answer->Error.empty()) std::abort();
    TStringList lines;
    answer->Reader().ReadStrings(lines);
    records += static_cast<size_t>(lines.Count());
    for (int i = 0; i < lines.Count(); ++i) ended = ended || lines[i].empty();
    if (!ended && lines.Count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  TCall cancel("CANCEL_TESTS", Place());
  cancel.Args().WriteInteger(job);
  cancel.Run();
  return records;
}

void BM_ValidateThroughRuntime(benchmark::State& state) {
  Place();
  size_t records = 0;
  for (auto _ : state) records = ValidateThroughRuntime();
  // A role, its end, the empty line, one result per assertion and firings.
  if (records < kAssertions + 3) std::abort();
  state.counters["records"] = static_cast<double>(records);
  state.SetItemsProcessed(state.iterations() * kFacts);
}

// One SELECT of the same facts with their contexts and members, every
// column read.
void BM_ReadFactsBaseline(benchmark::State& state) {
  Place();
  for (auto _ : state) {
    std::unique_ptr<TSqlDatabase> db = OpenPlaceForReading(Place());
    TSqlStatement select(*db,
                         "SELECT c.id, c.entity, c.start_date, c.end_date, d.member, f.concept, "
                         "f.value, f.unit_id, f.decimals, f.model_key FROM facts f "
                         "JOIN contexts c ON c.id = f.context_id "
                         "LEFT JOIN context_dims d ON d.context_id = c.id ORDER BY c.id");
    size_t bytes = 0;
    int rows = 0;
    while (select.Step()) {
      for (int column = 0; column < 10; ++column) bytes += select.Text(column).size();
      ++rows;
    }
    if (rows != kFacts) std::abort();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kFacts);
}

BENCHMARK(BM_ValidateThroughRuntime)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadFactsBaseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace tarq

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tarq::TTimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double validate = reporter.Seconds("BM_ValidateThroughRuntime");
  const double read = reporter.Seconds("BM_ReadFactsBaseline");
  if (validate > 0 && read > 0) {
    std::printf("\nvalidation of %d facts against %d assertions: %.0f facts/s\n", tarq::kFacts,
                tarq::kAssertions, tarq::kFacts / validate);
    std::printf("%-48s %8.1fx\n", "RUN_TESTS to the empty line / reading the facts", validate / read);
  }
  benchmark::Shutdown();
  return 0;
}
