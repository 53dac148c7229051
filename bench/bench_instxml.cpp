// The instance XML reader over two sizes of instance with dimensions, one of
// a real filing's size (about 1 MB, 8,000 facts) and one of 100,000 facts,
// each against a bare libxml2 SAX pass over the same bytes that does nothing,
// in the same run; and the writer over the large instance read, against the
// reader. Before timing, the peak memory of one large load is measured per
// fact. Ratios and memory are printed at the end.
#include <benchmark/benchmark.h>

#include <libxml/parser.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/dimensions.h"
#include "core/instance.h"
#include "core/saxparser.h"
#include "platform/streams.h"
#include "platform/xmlpush.h"
#include "timesreporter.h"

namespace {

using namespace tarq;

// 4 dates x 50 regions x some products: contexts each with 8 numeric facts
// and 2 texts. 50 products make 10,000 contexts; 4 make 800, a filing's 1 MB.
constexpr int kDates = 4, kRegions = 50, kProducts = 50, kFewProducts = 4;
constexpr int kNumeric = 8, kTexts = 2;
constexpr int Contexts(int products) { return kDates * kRegions * products; }
constexpr int Facts(int products) { return Contexts(products) * (kNumeric + kTexts); }
constexpr int kContexts = Contexts(kProducts);
constexpr int kFacts = Facts(kProducts);
constexpr size_t kChunk = 1 << 16;

// The document as another tool would write it, made as text so that nothing
// of it is interned before the memory is measured.
std::string MakeDocument(int products) {
  std::string xml;
  xml.reserve(32u << 20);
  xml +=
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<xbrli:xbrl xmlns:xbrli=\"http://www.xbrl.org/2003/instance\""
      " xmlns:link=\"http://www.xbrl.org/2003/linkbase\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
      " xmlns:xbrldi=\"http://xbrl.org/2006/xbrldi\" xmlns:iso4217=\"http://www.xbrl.org/2003/iso4217\""
      " xmlns:rep=\"http://example.com/xbrl/rep\" xmlns:dim=\"http://example.com/xbrl/rep/dim\">\n"
      "  <link:schemaRef xlink:type=\"simple\" xlink:href=\"rep-entry.xsd\"/>\n";
  const char* dates[kDates] = {"2024-03-31", "2024-06-30", "2024-09-30", "2024-12-31"};
  int n = 0;
  for (int d = 0; d < kDates; ++d)
    for (int r = 0; r < kRegions; ++r)
      for (int p = 0; p < products; ++p) {
        xml += "  <xbrli:context id=\"c" + std::to_string(++n) + "\">\n"
               "    <xbrli:entity>\n"
               "      <xbrli:identifier scheme=\"http://www.example.org/ogrn\">1027700132195</xbrli:identifier>\n"
               "    </xbrli:entity>\n"
               "    <xbrli:period>\n"
               "      <xbrli:instant>" + std::string(dates[d]) + "</xbrli:instant>\n"
               "    </xbrli:period>\n"
               "    <xbrli:scenario>\n"
               "      <xbrldi:explicitMember dimension=\"dim:RegionAxis\">dim:Region" + std::to_string(r) +
               "</xbrldi:explicitMember>\n"
               "      <xbrldi:typedMember dimension=\"dim:ProductAxis\"><dim:ProductCode>P-" +
               std::to_string(1000 + p) + "</dim:ProductCode></xbrldi:typedMember>\n"
               "    </xbrli:scenario>\n"
               "  </xbrli:context>\n";
      }
  xml += "  <xbrli:unit id=\"RUB\">\n    <xbrli:measure>iso4217:RUB</xbrli:measure>\n  </xbrli:unit>\n";
  for (int c = 1; c <= Contexts(products); ++c) {
    const std::string ref = "c" + std::to_string(c);
    for (int i = 0; i < kNumeric; ++i)
      xml += "  <rep:Amount" + std::to_string(i) + " contextRef=\"" + ref +
             "\" unitRef=\"RUB\" decimals=\"0\">" + std::to_string((c * 7919 + i * 104729) % 10000000) +
             "</rep:Amount" + std::to_string(i) + ">\n";
    for (int i = 0; i < kTexts; ++i)
      xml += "  <rep:Note" + std::to_string(i) + " contextRef=\"" + ref + "\">Примечание " +
             std::to_string(c % 97) + "</rep:Note" + std::to_string(i) + ">\n";
  }
  xml += "</xbrli:xbrl>\n";
  return xml;
}

// A filing's shape at about 100 MB: many contexts, each with two to four
// dimensions (one typed member that tells it apart, the others explicit or
// typed) and one or two facts; the facts come by item, as filing tools
// write them, so they do not follow the order of their contexts.
constexpr int kFilingContexts = 124000;
constexpr int kFilingConcepts = 400;
constexpr int FilingFacts(int context) { return 1 + context % 2; }
constexpr int FilingFactCount() {
  int facts = 0;
  for (int c = 0; c < kFilingContexts; ++c) facts += FilingFacts(c);
  return facts;
}
constexpr int kFilingFacts = FilingFactCount();
// The product count that stands for the filing in the functions shared with
// the other two documents.
constexpr int kFiling = -1;

std::string MakeFilingDocument() {
  std::string xml;
  xml.reserve(112u << 20);
  xml +=
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<xbrli:xbrl xmlns:xbrli=\"http://www.xbrl.org/2003/instance\""
      " xmlns:link=\"http://www.xbrl.org/2003/linkbase\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
      " xmlns:xbrldi=\"http://xbrl.org/2006/xbrldi\" xmlns:iso4217=\"http://www.xbrl.org/2003/iso4217\""
      " xmlns:purcb-dic=\"http://example.com/xbrl/fin/dic/purcb-dic\""
      " xmlns:dim-int=\"http://example.com/xbrl/fin/dic/dim-int\""
      " xmlns:mem-int=\"http://example.com/xbrl/fin/dic/mem-int\">\n"
      "  <link:schemaRef xlink:type=\"simple\" xlink:href=\"http://example.com/xbrl/fin/rep/ep_purcb.xsd\"/>\n";
  auto explicitMember = [&](int axis, int member) {
    xml += "        <xbrldi:explicitMember dimension=\"dim-int:Axis" + std::to_string(axis) + "\">mem-int:Member" +
           std::to_string(axis) + "_" + std::to_string(member) + "</xbrldi:explicitMember>\n";
  };
  auto typedMember = [&](const std::string& axis, const std::string& element, const std::string& value) {
    xml += "        <xbrldi:typedMember dimension=\"dim-int:" + axis + "\"><dim-int:" + element + ">" + value +
           "</dim-int:" + element + "></xbrldi:typedMember>\n";
  };
  for (int c = 0; c < kFilingContexts; ++c) {
    xml += "  <xbrli:context id=\"ctx_" + std::to_string(c) + "\">\n"
           "    <xbrli:entity>\n"
           "      <xbrli:identifier scheme=\"http://www.cbr.example/ogrn\">1027700132195</xbrli:identifier>\n"
           "    </xbrli:entity>\n"
           "    <xbrli:period>\n";
    if (c % 3 == 0) {
      xml += "      <xbrli:startDate>2024-01-01</xbrli:startDate>\n      <xbrli:endDate>2024-12-31</xbrli:endDate>\n";
    } else {
      xml += "      <xbrli:instant>" + std::string(c % 3 == 1 ? "2024-12-31" : "2023-12-31") + "</xbrli:instant>\n";
    }
    xml += "    </xbrli:period>\n"
           "    <xbrli:scenario>\n";
    typedMember("ID_DogovorTaxis", "ID_DogovorTypedname", "D-" + std::to_string(1000000 + c));
    const int more = 1 + c % 3;
    for (int k = 0; k < more; ++k) {
      if (k == 1 && c % 4 == 0) {
        typedMember("INN_KontragentTaxis", "INN_KontragentTypedname", std::to_string(7700000000LL + c % 5000));
      } else {
        explicitMember(k, (c / 3 + k * 7) % (20 + 30 * k));
      }
    }
    xml += "    </xbrli:scenario>\n"
           "  </xbrli:context>\n";
  }
  xml += "  <xbrli:unit id=\"RUB\">\n    <xbrli:measure>iso4217:RUB</xbrli:measure>\n  </xbrli:unit>\n";
  // Each context's facts are of concepts apart from each other's.
  for (int item = 0; item < kFilingConcepts; ++item)
    for (int c = 0; c < kFilingContexts; ++c)
      for (int f = 0; f < FilingFacts(c); ++f) {
        if ((c * 7 + f * 131) % kFilingConcepts != item) continue;
        const std::string name = "purcb-dic:Item" + std::to_string(item);
        if (item % 5 == 4) {
          xml += "  <" + name + " contextRef=\"ctx_" + std::to_string(c) + "\">Договор " +
                 std::to_string(c % 997) + "</" + name + ">\n";
        } else {
          xml += "  <" + name + " contextRef=\"ctx_" + std::to_string(c) + "\" unitRef=\"RUB\" decimals=\"2\">" +
                 std::to_string((c * 7919 + f * 104729) % 100000000) + "." + std::to_string(10 + c % 90) + "</" +
                 name + ">\n";
        }
      }
  xml += "</xbrli:xbrl>\n";
  return xml;
}

const std::string& Document(int products = kProducts) {
  static const std::string large = MakeDocument(kProducts);
  static const std::string small = MakeDocument(kFewProducts);
  static const std::string filing = MakeFilingDocument();
  return products == kProducts ? large : products == kFiling ? filing : small;
}

int DocumentFacts(int products) { return products == kFiling ? kFilingFacts : Facts(products); }

// The document in a memory stream at its start, as the runtime's answers come.
std::unique_ptr<TMemoryStream> DocumentStream(int products = kProducts) {
  const std::string& xml = Document(products);
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
  stream->SetPosition(0);
  return stream;
}

void LoadInto(TInstance& instance) { instance.LoadFromStream(*DocumentStream(), 0); }

// The instance the writer writes: the document, read once.
TInstance& ReadInstance() {
  static TInstance* instance = [] {
    auto* read = new TInstance;
    LoadInto(*read);
    return read;
  }();
  return *instance;
}

// ---- Bare libxml2: the same push feeding, callbacks that do nothing ----

void NoStart(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
             const xmlChar**) {}
void NoEnd(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void NoText(void*, const xmlChar*, int) {}

bool BareSaxPass(const std::string& xml) {
  xmlSAXHandler handler;
  xmlSAXVersion(&handler, 2);
  handler.startElementNs = &NoStart;
  handler.endElementNs = &NoEnd;
  handler.characters = &NoText;
  handler.ignorableWhitespace = &NoText;
  handler.error = nullptr;
  handler.warning = nullptr;
  handler.serror = nullptr;
  xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr);
  xmlCtxtUseOptions(context, XML_PARSE_NONET);
  for (size_t at = 0; at < xml.size(); at += kChunk)
    xmlParseChunk(context, xml.data() + at, static_cast<int>(std::min(kChunk, xml.size() - at)), 0);
  xmlParseChunk(context, nullptr, 0, 1);
  const bool ok = context->wellFormed != 0;
  if (context->myDoc != nullptr) xmlFreeDoc(context->myDoc);
  xmlFreeParserCtxt(context);
  return ok;
}

void BM_BareLibxml2Pass(benchmark::State& state, int products) {
  const std::string& xml = Document(products);
  for (auto _ : state) {
    if (!BareSaxPass(xml)) state.SkipWithError("the document is not well-formed");
  }
  state.SetItemsProcessed(state.iterations() * DocumentFacts(products));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

// The SAX reading base with no reader on it: names built, texts gathered and
// trimmed, nothing done with them. Shows where the reader's time goes.
void BM_SaxBaseOnly(benchmark::State& state, int products) {
  const std::string& xml = Document(products);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TMemoryStream> stream = DocumentStream(products);
    state.ResumeTiming();
    TCustomXmlScanner scanner;
    scanner.SetStream(stream.get());
    scanner.ParseStrict();
    state.PauseTiming();
    stream.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * DocumentFacts(products));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

void BM_InstanceRead(benchmark::State& state, int products) {
  const std::string& xml = Document(products);
  for (auto _ : state) {
    // A fresh instance each time, as a page load makes one; making and
    // freeing it is not reading.
    state.PauseTiming();
    auto instance = std::make_unique<TInstance>();
    std::unique_ptr<TMemoryStream> stream = DocumentStream(products);
    state.ResumeTiming();
    const std::vector<std::string> problems = instance->LoadFromStream(*stream, 0);
    state.PauseTiming();
    if (!problems.empty()) state.SkipWithError(problems.front().c_str());
    benchmark::DoNotOptimize(instance->Contexts.Count());
    instance.reset();
    stream.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * DocumentFacts(products));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

// The documents by the suffix of their benchmarks' names.
constexpr std::pair<const char*, int> kSizes[] = {{"_1MB", kFewProducts}, {"_13MB", kProducts}, {"_100MB", kFiling}};

// Each size under its own names, so that the summary finds them.
void RegisterBySize() {
  for (const auto& [suffix, products] : kSizes) {
    const std::string tail = suffix;
    benchmark::RegisterBenchmark(("BM_BareLibxml2Pass" + tail).c_str(), BM_BareLibxml2Pass, products)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2);
    benchmark::RegisterBenchmark(("BM_SaxBaseOnly" + tail).c_str(), BM_SaxBaseOnly, products)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2);
    benchmark::RegisterBenchmark(("BM_InstanceRead" + tail).c_str(), BM_InstanceRead, products)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(4);
  }
}

// The first search after a read: the selection index's entries under dates,
// dimensions and concepts are made when a search first needs them, so a
// page that is read and then searched pays this as well.
void BM_FirstSearchAfterRead(benchmark::State& state) {
  TDimensions scenario;
  scenario.AddDimension("dim:RegionAxis")->SetMember("dim:Region7");
  for (auto _ : state) {
    state.PauseTiming();
    auto instance = std::make_unique<TInstance>();
    LoadInto(*instance);
    auto read = std::make_unique<TReadVersion>(*instance);
    TFactsList found;
    state.ResumeTiming();
    instance->FindFacts(read->Number(), found, nullptr, true, "", nullptr, &scenario, nullptr, "",
                        "rep:Amount3");
    state.PauseTiming();
    if (found.Count() != kDates * kProducts) state.SkipWithError("the search found other facts");
    found.Clear();
    read.reset();
    instance.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFacts);
}
BENCHMARK(BM_FirstSearchAfterRead)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_InstanceWrite(benchmark::State& state) {
  TInstance& instance = ReadInstance();
  TReadVersion read(instance);
  int64_t bytes = 0;
  for (auto _ : state) {
    TMemoryStream stream;
    instance.SaveToStream(read.Number(), stream, nullptr, "", false, false, "");
    bytes = stream.Size();
  }
  state.SetItemsProcessed(state.iterations() * kFacts);
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_InstanceWrite)->Unit(benchmark::kMillisecond)->MinTime(2);

// ---- Memory ----

// VmHWM or VmRSS of this process, in bytes; 0 when unknown.
int64_t StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
      int64_t kilobytes = 0;
      for (char c : line)
        if (c >= '0' && c <= '9') kilobytes = kilobytes * 10 + (c - '0');
      return kilobytes * 1024;
    }
  return 0;
}

// Lets VmHWM start again from the present size.
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good();
}

struct TMemory {
  double PeakPerFact = 0;
  double KeptPerFact = 0;
  bool Measured = false;
  double Seconds = 0;  // of the load
};

// One load into a fresh instance in a process that has interned nothing of
// the document yet: the growth of the peak and of the resident size, and
// the load's time.
TMemory MeasureLoad(int products) {
  TMemory memory;
  auto instance = std::make_unique<TInstance>();
  std::unique_ptr<TMemoryStream> stream = DocumentStream(products);
  const bool reset = ResetPeak();
  const int64_t before = StatusBytes("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  instance->LoadFromStream(*stream, 0);
  memory.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int64_t peak = StatusBytes("VmHWM");
  const int64_t after = StatusBytes("VmRSS");
  if (!reset || before == 0 || peak == 0) return memory;
  memory.PeakPerFact = static_cast<double>(peak - before) / DocumentFacts(products);
  memory.KeptPerFact = static_cast<double>(after - before) / DocumentFacts(products);
  memory.Measured = true;
  return memory;
}

void PrintMemory(const char* what, const TMemory& memory, const char* target) {
  if (!memory.Measured) {
    std::printf("peak memory not measured (/proc/self/clear_refs is not writable)\n");
    return;
  }
  std::printf("%s:\n", what);
  std::printf("  %-42s %8.0f bytes%s\n", "peak memory of the load, per fact", memory.PeakPerFact, target);
  std::printf("  %-42s %8.0f bytes\n", "kept after the load, per fact", memory.KeptPerFact);
}

void PrintSummary(const TTimesReporter& times, const TMemory& first) {
  for (const auto& [suffix, products] : kSizes) {
    const std::string tail = suffix;
    std::printf("\n%d facts, %.1f MB of XML\n", DocumentFacts(products),
                static_cast<double>(Document(products).size()) / (1 << 20));
    const double bare = times.Seconds("BM_BareLibxml2Pass" + tail), base = times.Seconds("BM_SaxBaseOnly" + tail),
                 read = times.Seconds("BM_InstanceRead" + tail);
    if (bare > 0 && base > 0)
      std::printf("%-44s %8.2fx\n", "SAX reading base alone / bare libxml2 pass", base / bare);
    if (bare > 0 && read > 0) {
      const double ratio = read / bare;
      std::printf("%-44s %8.2fx  (target 2.0x or less: %s)\n", "reader / bare libxml2 SAX pass", ratio,
                  ratio <= 2.0 ? "met" : "NOT met");
    }
  }
  std::printf("\n");
  const double read = times.Seconds("BM_InstanceRead_13MB"), write = times.Seconds("BM_InstanceWrite"),
               search = times.Seconds("BM_FirstSearchAfterRead"), later = times.Seconds("BM_InstanceRead_100MB");
  if (read > 0 && write > 0) std::printf("%-44s %8.2fx\n", "writer / reader", write / read);
  if (read > 0 && search > 0)
    std::printf("%-44s %8.2fx\n", "first search after a read / reader", search / read);
  if (later > 0 && first.Seconds > 0) {
    const double ratio = first.Seconds / later;
    std::printf("%-44s %8.2fx  (target 1.2x or less: %s)\n", "first load in the process / a later one", ratio,
                ratio <= 1.2 ? "met" : "NOT met");
  }
  PrintMemory("the filing's load", first, "  (target 1024 or less)");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  InitXml();
  Document();
  // The first load in the process, and the only one measured for memory:
  // later loads reuse what the first one's instance gave back to the heap.
  const TMemory first = MeasureLoad(kFiling);
  RegisterBySize();
  TTimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter, first);
  benchmark::Shutdown();
  return 0;
}
