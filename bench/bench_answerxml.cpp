// Answers read as documents under a budget cost time in proportion to their
// bytes whatever their shape: documents of the same length made of the
// widest elements an answer may hold, of one long comment, one long
// attribute value, and of an element of many more attributes (refused), each
// against a document of small empty elements, loaded the same way in the
// same run. Ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/xmldom.h"
#include "platform/xmlpush.h"
#include "timesreporter.h"

namespace {

using namespace tarq;

constexpr size_t kBytes = size_t{8} << 20;
constexpr int64_t kNodes = 4'000'000;

std::string Repeated(const std::string& item) {
  std::string xml = "<r>";
  while (xml.size() + item.size() + 4 < kBytes) xml += item;
  return xml + "</r>";
}

std::string Wide() {
  std::string element = "<a";
  for (int i = 0; i < TXmlPushParser::kMaxAttributes; ++i) element += " a" + std::to_string(i) + "=\"\"";
  return Repeated(element + "/>");
}

const std::string& Shape(int which) {
  static const std::string shapes[] = {
      Repeated("<a/>"),
      Wide(),
      "<r><!--" + std::string(kBytes - 14, 'c') + "--></r>",
      "<r v=\"" + std::string(kBytes - 12, 'v') + "\"/>",
      "<r" + Repeated(" a=\"\"").substr(3),
  };
  return shapes[which];
}

void Load(benchmark::State& state, int which) {
  InitXml();
  const std::string& xml = Shape(which);
  for (auto _ : state) {
    TXmlDocument document;
    benchmark::DoNotOptimize(document.TryLoadBytes(xml, kNodes));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}

void BM_SmallElements(benchmark::State& state) { Load(state, 0); }
void BM_WidestElements(benchmark::State& state) { Load(state, 1); }
void BM_LongComment(benchmark::State& state) { Load(state, 2); }
void BM_LongValue(benchmark::State& state) { Load(state, 3); }
void BM_ManyAttributes(benchmark::State& state) { Load(state, 4); }
BENCHMARK(BM_SmallElements)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_WidestElements)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_LongComment)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_LongValue)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ManyAttributes)->Unit(benchmark::kMillisecond)->Repetitions(3);

void PrintSummary(const TTimesReporter& times) {
  std::printf("\n");
  PrintRatio(times, "widest elements / small elements", "BM_WidestElements", "BM_SmallElements", 3.0);
  PrintRatio(times, "one long comment / small elements", "BM_LongComment", "BM_SmallElements", 1.0);
  PrintRatio(times, "one long value / small elements", "BM_LongValue", "BM_SmallElements", 1.0);
  PrintRatio(times, "many attributes / small elements", "BM_ManyAttributes", "BM_SmallElements", 1.0);
}

}  // namespace

int main(int argc, char** argv) { return tarq::RunBenchmarksWithSummary(argc, argv, PrintSummary); }
