// Rendering a validation protocol: 100,000 progress records of a run turned
// into the protocol document and written out as its HTML, against writing
// the same texts to a string.
//
// The run: 500 roles of 33 assertions; each assertion fires once with its
// formula and three variables (one object, one array of three facts, one
// fallback), then reports its result; each role ends with its totals.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/timesreporter.h"
#include "editor/validation/protocolform.h"
#include "editor/uipump.h"

namespace tarq {
namespace {

constexpr int kRoles = 500;
constexpr int kAssertions = 33;

std::string Record(int kind, int number, int count, const std::string& id, const std::string& text,
                   const std::string& data) {
  return std::to_string(kind) + '\b' + std::to_string(number) + '\b' + std::to_string(count) + '\b' + id +
         '\b' + text + '\b' + data;
}

std::vector<std::string> Records() {
  std::vector<std::string> records;
  const int checks = kRoles * kAssertions;
  int check = 0;
  for (int role = 0; role < kRoles; ++role) {
    records.push_back(Record(9, 0, 0, "Раздел отчета " + std::to_string(role), "", ""));
    for (int a = 0; a < kAssertions; ++a) {
      const std::string id = "DEM_" + std::to_string(role) + "_" + std::to_string(a);
      records.push_back(Record(3, 0, 0, "", "$total eq $fixed+$inv + $cash", ""));
      records.push_back(Record(2, 0, 0, "DEM#" + id, "Итого активы равно сумме строк 010-040", ""));
      records.push_back(Record(5, 0, 0, "", "total",
                               R"({"value":"1600","contextId":"C)" + std::to_string(a) +
                                   R"(","concept":"dem:TotalAssets","period":"2024-12-31","info":"Единица RUB, точность 0"})"));
      records.push_back(Record(5, 0, 0, "", "fixed",
                               R"([{"value":"1000","concept":"dem:FixedAssets"},{"value":"200"},{"value":"300"}])"));
      records.push_back(Record(5, 0, 0, "", "cash", R"({"value":"0","info":"0"})"));
      records.push_back(Record(1, ++check, checks, id, "ERROR", ""));
    }
    records.push_back(Record(10, kAssertions / 2, kAssertions / 2, "", "", ""));
  }
  return records;
}

const std::vector<std::string>& TheRecords() {
  static const std::vector<std::string> records = Records();
  return records;
}

void BM_RenderProtocol(benchmark::State& state) {
  const std::vector<std::string>& records = TheRecords();
  size_t bytes = 0;
  for (auto _ : state) {
    TQueuePump pump;
    TxbrlHTMLProtocolForm form(pump);
    form.StartProtocol();
    form.StructureState = 1;
    bool stop = false;
    for (const std::string& line : records) form.RenderProgressRecord(stop, ParseProgressRecord(line));
    const std::string html = form.Document().Html();
    bytes = html.size();
    benchmark::DoNotOptimize(html.data());
  }
  state.counters["records"] = static_cast<double>(records.size());
  state.counters["html_bytes"] = static_cast<double>(bytes);
}

// The texts of the records, each field, one after another.
void BM_WriteTextsBaseline(benchmark::State& state) {
  const std::vector<std::string>& records = TheRecords();
  for (auto _ : state) {
    std::string out;
    for (const std::string& line : records) {
      for (char c : line) out += c == '\b' ? '\n' : c;
      out += '\n';
    }
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_RenderProtocol)->Unit(benchmark::kMillisecond)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_WriteTextsBaseline)->Unit(benchmark::kMillisecond)->Repetitions(3)->UseRealTime();

}  // namespace
}  // namespace tarq

int main(int argc, char** argv) {
  return tarq::RunBenchmarksWithSummary(argc, argv, [](const tarq::TTimesReporter& times) {
    std::printf("\nprotocol of %zu records\n", tarq::TheRecords().size());
    tarq::PrintRatio(times, "rendering / writing the texts", "BM_RenderProtocol", "BM_WriteTextsBaseline", 0);
  });
}
