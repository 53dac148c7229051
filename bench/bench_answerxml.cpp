// Answers read as documents under a budget cost time in proportion to their
// bytes whatever their shape: documents of the same length made of the
// widest elements an answer may hold, of one long comment, one long
// attribute value, of an element of many more attributes (refused), of
// names looked up through many namespace declarations or open elements
// (past the bounds, refused; just within them, loaded), each against a
// document of small empty elements, loaded the same way in the same run.
// Ratios, and what each shape's load said, are printed at the end.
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
constexpr int64_t kWork = TXmlPushParser::kWorkPerByte;

// open, then item repeated up to the length, then close.
std::string Filled(const std::string& open, const std::string& item, const std::string& close) {
  std::string xml = open;
  while (xml.size() + item.size() + close.size() < kBytes) xml += item;
  return xml + close;
}

std::string Repeated(const std::string& item) { return Filled("<r>", item, "</r>"); }

std::string Wide() {
  std::string element = "<a";
  for (int i = 0; i < TXmlPushParser::kMaxAttributes; ++i) element += " a" + std::to_string(i) + "=\"\"";
  return Repeated(element + "/>");
}

// count declarations of prefixes p0, p1, ..., and then of q when withQ.
std::string Declarations(int count, bool withQ) {
  std::string xml;
  for (int i = 0; i < count; ++i) xml += " xmlns:p" + std::to_string(i) + "=\"u\"";
  return withQ ? xml + " xmlns:q=\"u\"" : xml;
}

// levels nested elements, each declaring perLevel prefixes (the outermost
// also q, the last the builder comes to), then the item repeated.
std::string InScope(int levels, int perLevel, const std::string& item) {
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += "<r" + Declarations(i == 0 ? perLevel - 1 : perLevel, i == 0) + ">";
    close += "</r>";
  }
  return Filled(open, item, close);
}

// An element in q with n attributes in q.
std::string PrefixedAttributes(int n) {
  std::string element = "<q:x";
  for (int i = 0; i < n; ++i) element += " q:a" + std::to_string(i) + "=\"\"";
  return element + "/>";
}

// The most declarations in scope at which elements like item, each
// resolving names names, cost at most nine tenths of the work their bytes
// allow (pairs: their own pairwise checks).
int DeclarationsWithin(const std::string& item, int names, int64_t pairs) {
  int declarations = 1;
  while ((declarations + 3) * int64_t{names} + pairs <= kWork * static_cast<int64_t>(item.size()) * 9 / 10)
    ++declarations;
  return declarations - 1;
}

// levels nested elements under a default namespace, then empty elements.
std::string Deep(int levels) {
  std::string open = "<r xmlns=\"u\">", close = "</r>";
  for (int i = 1; i < levels; ++i) {
    open += "<a>";
    close.insert(0, "</a>");
  }
  return Filled(open, "<a/>", close);
}

enum TShape {
  kSmall, kWidest, kComment, kValue, kAttributes, kInScope, kAtScopeBound, kWithinWork,
  kAttributesWithinWork, kDeepest, kDeepWithinWork, kShapes
};

const std::string& Shape(int which) {
  static const std::string attributes = PrefixedAttributes(TXmlPushParser::kMaxAttributes);
  static const std::string shapes[kShapes] = {
      Repeated("<a/>"),
      Wide(),
      "<r><!--" + std::string(kBytes - 14, 'c') + "--></r>",
      "<r v=\"" + std::string(kBytes - 12, 'v') + "\"/>",
      "<r" + Repeated(" a=\"\"").substr(3),
      InScope(255, 255, "<q:x/>"),
      InScope(2, TXmlPushParser::kMaxNamespaces / 2, "<q:x/>"),
      InScope(1, DeclarationsWithin("<q:x/>", 1, 1), "<q:x/>"),
      InScope(1, DeclarationsWithin(attributes, TXmlPushParser::kMaxAttributes + 1,
                                    int64_t{TXmlPushParser::kMaxAttributes} * TXmlPushParser::kMaxAttributes / 4 +
                                        2 * TXmlPushParser::kMaxAttributes + 1),
              attributes),
      Deep(255),
      Deep(static_cast<int>(kWork * 4 * 9 / 10) - 3),
  };
  return shapes[which];
}

// What the last load of each shape said: empty when it loaded.
std::string said[kShapes];

void Load(benchmark::State& state, int which) {
  InitXml();
  const std::string& xml = Shape(which);
  for (auto _ : state) {
    TXmlDocument document;
    benchmark::DoNotOptimize(document.TryLoadBytes(xml, kNodes));
    said[which] = document.ParseError().Message;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}

void BM_SmallElements(benchmark::State& state) { Load(state, kSmall); }
void BM_WidestElements(benchmark::State& state) { Load(state, kWidest); }
void BM_LongComment(benchmark::State& state) { Load(state, kComment); }
void BM_LongValue(benchmark::State& state) { Load(state, kValue); }
void BM_ManyAttributes(benchmark::State& state) { Load(state, kAttributes); }
void BM_NamespacesInScope(benchmark::State& state) { Load(state, kInScope); }
void BM_NamespacesAtTheirBound(benchmark::State& state) { Load(state, kAtScopeBound); }
void BM_NamespacesWithinTheWork(benchmark::State& state) { Load(state, kWithinWork); }
void BM_PrefixedAttributesWithinTheWork(benchmark::State& state) { Load(state, kAttributesWithinWork); }
void BM_DeepestDefaultNamespace(benchmark::State& state) { Load(state, kDeepest); }
void BM_DeepWithinTheWork(benchmark::State& state) { Load(state, kDeepWithinWork); }
BENCHMARK(BM_SmallElements)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_WidestElements)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_LongComment)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_LongValue)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ManyAttributes)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_NamespacesInScope)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_NamespacesAtTheirBound)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_NamespacesWithinTheWork)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_PrefixedAttributesWithinTheWork)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_DeepestDefaultNamespace)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_DeepWithinTheWork)->Unit(benchmark::kMillisecond)->Repetitions(3);

void PrintSummary(const TTimesReporter& times) {
  const struct {
    const char* label;
    const char* name;
    int shape;
    double limit;
  } lines[] = {
      {"widest elements", "BM_WidestElements", kWidest, 3.0},
      {"one long comment", "BM_LongComment", kComment, 1.0},
      {"one long value", "BM_LongValue", kValue, 1.0},
      {"many attributes", "BM_ManyAttributes", kAttributes, 1.0},
      {"255 x 255 in scope", "BM_NamespacesInScope", kInScope, 3.0},
      {"in scope at their bound", "BM_NamespacesAtTheirBound", kAtScopeBound, 3.0},
      {"in scope within the work", "BM_NamespacesWithinTheWork", kWithinWork, 3.0},
      {"prefixed attributes within", "BM_PrefixedAttributesWithinTheWork", kAttributesWithinWork, 3.0},
      {"deepest in a namespace", "BM_DeepestDefaultNamespace", kDeepest, 3.0},
      {"deep within the work", "BM_DeepWithinTheWork", kDeepWithinWork, 3.0},
  };
  std::printf("\nEach shape against small elements of the same length (%zu bytes):\n", kBytes);
  for (const auto& line : lines) {
    const std::string label = std::string(line.label) + " / small";
    PrintRatio(times, label.c_str(), line.name, "BM_SmallElements", line.limit);
    if (times.Seconds(line.name) > 0)
      std::printf("    %s\n", said[line.shape].empty() ? "loaded" : ("refused: " + said[line.shape]).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) { return tarq::RunBenchmarksWithSummary(argc, argv, PrintSummary); }
