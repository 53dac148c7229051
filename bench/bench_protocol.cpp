// Rendering a validation protocol: 100,000 progress records of a run turned
// into the protocol document and written out as its HTML, against writing
// the same texts to a string.
//
// The run: 500 roles of 33 assertions (bench/protocolrecords.h).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/protocolrecords.h"
#include "bench/timesreporter.h"
#include "editor/validation/protocolform.h"
#include "editor/uipump.h"

namespace tarq {
namespace {

constexpr int kRoles = 500;
constexpr int kAssertions = 33;

const std::vector<std::string>& TheRecords() {
  static const std::vector<std::string> records = bench::ProtocolRecords(kRoles, kAssertions);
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
