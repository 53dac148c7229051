// Documents from outside cost time in proportion to their bytes whatever
// their shape. Answers read as documents under a budget: documents of the
// same length made of the widest elements an answer may hold, of one long
// comment, one long attribute value, of an element of many more attributes
// (refused), of names looked up through many namespace declarations or
// open elements, of names each new, of names looked up again in a
// dictionary of many (past the bounds, refused; just within them, loaded),
// each against a document of small empty elements, loaded the same way in
// the same run. XBRL files read into an instance: the same shapes of names
// and declarations, and an element of many attributes, against small empty
// elements read the same way. Ratios, and what each shape's load said, are
// printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/instance.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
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

// count names of their own (pad and a number), then the last thousand of
// them in turn (those libxml2's dictionary walks furthest to find) up to
// the length; each an empty element.
std::string Names(int count, const std::string& pad) {
  std::string xml = "<r>";
  for (int i = 0; i < count && xml.size() < kBytes; ++i) xml += "<" + pad + std::to_string(i) + "/>";
  const int last = std::min(count, 1000);
  for (int i = 0; xml.size() + 32 < kBytes; ++i) xml += "<" + pad + std::to_string(count - last + i % last) + "/>";
  return xml + "</r>";
}

// The most names at which elements like "<" pad "12345/>", each looking up
// lookups names and costing others steps besides, cost at most nine tenths
// of the work their bytes allow.
int NamesWithin(const std::string& pad, int lookups, int64_t others) {
  const int64_t bytes = static_cast<int64_t>(pad.size()) + 8;
  return static_cast<int>(TXmlPushParser::kNamesPerStep * ((kWork * bytes * 9 / 10 - others) / lookups));
}

const std::string kLongName = "a_long_name_paid_for_by_its_bytes_";

enum TShape {
  kSmall, kWidest, kComment, kValue, kAttributes, kInScope, kAtScopeBound, kWithinWork,
  kAttributesWithinWork, kDeepest, kDeepWithinWork, kNewNames, kNamesWithinWork, kNamesAtTheirBound,
  kShapes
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
      Names(static_cast<int>(kBytes), "n"),
      Names(NamesWithin("n", 1, 3), "n"),
      Names(TXmlPushParser::kMaxNames - 10, kLongName),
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
void BM_NewNames(benchmark::State& state) { Load(state, kNewNames); }
void BM_NamesWithinTheWork(benchmark::State& state) { Load(state, kNamesWithinWork); }
void BM_NamesAtTheirBound(benchmark::State& state) { Load(state, kNamesAtTheirBound); }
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
BENCHMARK(BM_NewNames)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_NamesWithinTheWork)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_NamesAtTheirBound)->Unit(benchmark::kMillisecond)->Repetitions(3);

// XBRL files: the items stand in an element the instance reader skips, so
// that what is timed is the reading, not the facts kept; the root declares
// the few namespaces of a filing.
const std::string kFileHead =
    "<xbrli:xbrl xmlns:xbrli=\"http://www.xbrl.org/2003/instance\" xmlns:link=\"http://www.xbrl.org/2003/linkbase\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:xbrldi=\"http://xbrl.org/2006/xbrldi\""
    " xmlns:iso4217=\"http://www.xbrl.org/2003/iso4217\" xmlns:c=\"http://example.com/c\">";

std::string File(const std::string& body) { return kFileHead + body + "</xbrli:xbrl>"; }

// levels nested elements each declaring perLevel prefixes, then short
// elements up to the length.
std::string FileDeclarations(int levels, int perLevel) {
  std::string open, close;
  for (int level = 0; level < levels; ++level) {
    open += "<c:r";
    for (int i = 0; i < perLevel; ++i) open += " xmlns:p" + std::to_string(i) + "=\"u\"";
    open += ">";
    close += "</c:r>";
  }
  return File(Filled(open, "<c:a/>", close));
}

enum TFileShape {
  kFileSmall, kFileNewNames, kFileNamesWithinWork, kFileDeclarations, kFileInScope, kFileAttributes,
  kFileShapes
};

const std::string& FileShape(int which) {
  // A name in c is looked up through the root's six declarations and the
  // two open elements, and is a node.
  static const std::string shapes[kFileShapes] = {
      File(Repeated("<c:a/>")),
      File(Names(static_cast<int>(kBytes), "c:n")),
      File(Names(NamesWithin("c:n", 2, 10), "c:n")),
      FileDeclarations(254, 3),
      FileDeclarations(256, 255),
      File("<c:r" + Repeated(" a=\"\"").substr(3)),
  };
  return shapes[which];
}

std::string fileSaid[kFileShapes];

void Read(benchmark::State& state, int which) {
  InitXml();
  const std::string& xml = FileShape(which);
  TMemoryStream stream;
  stream.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
  for (auto _ : state) {
    stream.SetPosition(0);
    TInstance instance;
    try {
      benchmark::DoNotOptimize(instance.LoadFromStream(stream, 0));
      fileSaid[which].clear();
    } catch (const Exception& error) {
      fileSaid[which] = error.Message();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}

void BM_FileSmallElements(benchmark::State& state) { Read(state, kFileSmall); }
void BM_FileNewNames(benchmark::State& state) { Read(state, kFileNewNames); }
void BM_FileNamesWithinTheWork(benchmark::State& state) { Read(state, kFileNamesWithinWork); }
void BM_FileDeclarationsOverLevels(benchmark::State& state) { Read(state, kFileDeclarations); }
void BM_FileDeclarationsInScope(benchmark::State& state) { Read(state, kFileInScope); }
void BM_FileManyAttributes(benchmark::State& state) { Read(state, kFileAttributes); }
BENCHMARK(BM_FileSmallElements)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_FileNewNames)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_FileNamesWithinTheWork)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_FileDeclarationsOverLevels)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_FileDeclarationsInScope)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_FileManyAttributes)->Unit(benchmark::kMillisecond)->Repetitions(3);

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
      {"names each new", "BM_NewNames", kNewNames, 3.0},
      {"names again within the work", "BM_NamesWithinTheWork", kNamesWithinWork, 3.0},
      {"names again at their bound", "BM_NamesAtTheirBound", kNamesAtTheirBound, 3.0},
  };
  std::printf("\nEach shape against small elements of the same length (%zu bytes):\n", kBytes);
  for (const auto& line : lines) {
    const std::string label = std::string(line.label) + " / small";
    PrintRatio(times, label.c_str(), line.name, "BM_SmallElements", line.limit);
    if (times.Seconds(line.name) > 0)
      std::printf("    %s\n", said[line.shape].empty() ? "loaded" : ("refused: " + said[line.shape]).c_str());
  }
  const struct {
    const char* label;
    const char* name;
    int shape;
  } files[] = {
      {"file: names each new", "BM_FileNewNames", kFileNewNames},
      {"file: names again within the work", "BM_FileNamesWithinTheWork", kFileNamesWithinWork},
      {"file: declarations over 254 levels", "BM_FileDeclarationsOverLevels", kFileDeclarations},
      {"file: 256 x 255 in scope", "BM_FileDeclarationsInScope", kFileInScope},
      {"file: many attributes", "BM_FileManyAttributes", kFileAttributes},
  };
  std::printf("\nXBRL files, each shape against small elements read the same way:\n");
  for (const auto& line : files) {
    const std::string label = std::string(line.label) + " / small";
    PrintRatio(times, label.c_str(), line.name, "BM_FileSmallElements", 3.0);
    if (times.Seconds(line.name) > 0)
      std::printf("    %s\n", fileSaid[line.shape].empty() ? "read" : ("refused: " + fileSaid[line.shape]).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) { return tarq::RunBenchmarksWithSummary(argc, argv, PrintSummary); }
