// The instance XML reader over documents of two shapes at three sizes
// (about 1, 12.6 and 100 MB), each against a bare libxml2 SAX pass over the
// same bytes that does nothing, in the same run, in CPU time of the whole
// process and in wall time, and on the small documents also in pairs run back
// to back (the figure the goal is judged on); the first load of each in a
// process of its own
// against later loads, with its memory per fact; and the writer over the
// 12.6 MB instance read, against the reader. Ratios and memory are printed
// at the end.
#include <benchmark/benchmark.h>

#include <libxml/parser.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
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

// A filing's shape: many contexts, each with two to four dimensions (one
// typed member that tells it apart, the others explicit or typed) and one or
// two facts; the facts come by item, as filing tools write them, so they do
// not follow the order of their contexts. Made in two shapes: the generated
// one with one or two facts a context (1.5 on average), and the real one, as
// a real filing's contexts and facts are, with one fact a context; there the
// contexts weigh the most for each fact.
constexpr int kFilingConcepts = 400;
enum class TFactsAContext { OneOrTwo, One };
int FilingFacts(TFactsAContext shape, int context) {
  return shape == TFactsAContext::One ? 1 : 1 + context % 2;
}
int FilingFactCount(TFactsAContext shape, int contexts) {
  int facts = 0;
  for (int c = 0; c < contexts; ++c) facts += FilingFacts(shape, c);
  return facts;
}

std::string MakeFilingDocument(TFactsAContext shape, int contexts) {
  std::string xml;
  xml.reserve(static_cast<size_t>(contexts) * 900 + 4096);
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
  for (int c = 0; c < contexts; ++c) {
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
  std::vector<std::vector<std::pair<int, int>>> byItem(kFilingConcepts);
  for (int c = 0; c < contexts; ++c)
    for (int f = 0; f < FilingFacts(shape, c); ++f) byItem[(c * 7 + f * 131) % kFilingConcepts].emplace_back(c, f);
  for (int item = 0; item < kFilingConcepts; ++item)
    for (const auto& [c, f] : byItem[item]) {
      const std::string name = "purcb-dic:Item" + std::to_string(item);
      if (item % 5 == 4) {
        xml += "  <" + name + " contextRef=\"ctx_" + std::to_string(c) + "\">Договор " + std::to_string(c % 997) +
               "</" + name + ">\n";
      } else {
        xml += "  <" + name + " contextRef=\"ctx_" + std::to_string(c) + "\" unitRef=\"RUB\" decimals=\"2\">" +
               std::to_string((c * 7919 + f * 104729) % 100000000) + "." + std::to_string(10 + c % 90) + "</" +
               name + ">\n";
      }
    }
  xml += "</xbrli:xbrl>\n";
  return xml;
}

// The documents, by the suffix of their benchmarks' names: the generated
// shape (the dense one of 10 facts a context at 1 and 12.6 MB, the filing
// with 1.5 facts a context at 100 MB) and the real shape at the same sizes.
struct TDocumentKind {
  const char* Suffix;
  const char* Label;
  std::function<std::string()> Make;
  int Facts;
};

const std::vector<TDocumentKind>& DocumentKinds() {
  static const std::vector<TDocumentKind> kinds = [] {
    std::vector<TDocumentKind> made;
    auto filing = [&](const char* suffix, const char* label, TFactsAContext shape, int contexts) {
      made.push_back({suffix, label, [shape, contexts] { return MakeFilingDocument(shape, contexts); },
                      FilingFactCount(shape, contexts)});
    };
    made.push_back({"_1MB", "generated, 10 facts a context", [] { return MakeDocument(kFewProducts); },
                    Facts(kFewProducts)});
    made.push_back({"_13MB", "generated, 10 facts a context", [] { return MakeDocument(kProducts); },
                    Facts(kProducts)});
    filing("_100MB", "generated filing, 1.5 facts a context", TFactsAContext::OneOrTwo, 124000);
    filing("_real_1MB", "real shape, 1 fact a context", TFactsAContext::One, 1330);
    filing("_real_13MB", "real shape, 1 fact a context", TFactsAContext::One, 16700);
    filing("_real_100MB", "real shape, 1 fact a context", TFactsAContext::One, 132000);
    return made;
  }();
  return kinds;
}

const TDocumentKind& Kind(const std::string& suffix) {
  for (const TDocumentKind& kind : DocumentKinds())
    if (suffix == kind.Suffix) return kind;
  std::abort();
}

// Each document is made once, on first use.
const std::string& Document(const std::string& suffix = "_13MB") {
  static std::map<std::string, std::string> made;
  auto [it, added] = made.try_emplace(suffix);
  if (added) it->second = Kind(suffix).Make();
  return it->second;
}

int DocumentFacts(const std::string& suffix) { return Kind(suffix).Facts; }

// The document in a memory stream at its start, as the runtime's answers come.
std::unique_ptr<TMemoryStream> DocumentStream(const std::string& suffix = "_13MB") {
  const std::string& xml = Document(suffix);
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

void BM_BareLibxml2Pass(benchmark::State& state, const std::string& suffix) {
  const std::string& xml = Document(suffix);
  for (auto _ : state) {
    if (!BareSaxPass(xml)) state.SkipWithError("the document is not well-formed");
  }
  state.SetItemsProcessed(state.iterations() * DocumentFacts(suffix));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

// The SAX reading base with no reader on it: names built, texts gathered and
// trimmed, nothing done with them. Shows where the reader's time goes.
void BM_SaxBaseOnly(benchmark::State& state, const std::string& suffix) {
  const std::string& xml = Document(suffix);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TMemoryStream> stream = DocumentStream(suffix);
    state.ResumeTiming();
    TCustomXmlScanner scanner;
    scanner.SetStream(stream.get());
    scanner.ParseStrict();
    state.PauseTiming();
    stream.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * DocumentFacts(suffix));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

void BM_InstanceRead(benchmark::State& state, const std::string& suffix) {
  const std::string& xml = Document(suffix);
  for (auto _ : state) {
    // A fresh instance each time, as a page load makes one; making and
    // freeing it is not reading.
    state.PauseTiming();
    auto instance = std::make_unique<TInstance>();
    std::unique_ptr<TMemoryStream> stream = DocumentStream(suffix);
    state.ResumeTiming();
    const std::vector<std::string> problems = instance->LoadFromStream(*stream, 0);
    state.PauseTiming();
    if (!problems.empty()) state.SkipWithError(problems.front().c_str());
    benchmark::DoNotOptimize(instance->Contexts.Count());
    instance.reset();
    stream.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * DocumentFacts(suffix));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

// Each document under its own names, so that the summary finds them. The
// reader parses on a second thread, so the benchmarks that compare it with
// the one-threaded bare pass measure the whole process's CPU time beside
// the wall time.
void RegisterBySize() {
  for (const TDocumentKind& kind : DocumentKinds()) {
    const std::string tail = kind.Suffix;
    benchmark::RegisterBenchmark(("BM_BareLibxml2Pass" + tail).c_str(), BM_BareLibxml2Pass, tail)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->MinTime(2);
    benchmark::RegisterBenchmark(("BM_SaxBaseOnly" + tail).c_str(), BM_SaxBaseOnly, tail)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->MinTime(2);
    benchmark::RegisterBenchmark(("BM_InstanceRead" + tail).c_str(), BM_InstanceRead, tail)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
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

// ---- The first load of a process, and memory ----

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

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct TTimes {
  double Cpu = 0;
  double Wall = 0;
};

// A load of the stream into a fresh instance; freeing it is not timed.
TTimes TimedLoad(TMemoryStream& stream, std::unique_ptr<TInstance>& instance) {
  instance = std::make_unique<TInstance>();
  stream.SetPosition(0);
  const double cpu = ProcessCpuSeconds();
  const auto wall = std::chrono::steady_clock::now();
  instance->LoadFromStream(stream, 0);
  return {ProcessCpuSeconds() - cpu, std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count()};
}

// What a process that loads one document finds: its first load against the
// fastest of the later ones, and the growth of the peak and of the resident
// size over the first load, per fact.
struct TFirstLoad {
  TTimes First;
  TTimes Later;
  double PeakPerFact = 0;
  double KeptPerFact = 0;
  bool Measured = false;  // the memory
};

constexpr int kLaterLoads = 4;

TFirstLoad MeasureFirstLoad(const std::string& suffix) {
  TFirstLoad load;
  std::unique_ptr<TMemoryStream> stream = DocumentStream(suffix);
  std::unique_ptr<TInstance> instance;
  const bool reset = ResetPeak();
  const int64_t before = StatusBytes("VmRSS");
  load.First = TimedLoad(*stream, instance);
  const int64_t peak = StatusBytes("VmHWM");
  const int64_t after = StatusBytes("VmRSS");
  if (reset && before > 0 && peak > 0) {
    load.PeakPerFact = static_cast<double>(peak - before) / DocumentFacts(suffix);
    load.KeptPerFact = static_cast<double>(after - before) / DocumentFacts(suffix);
    load.Measured = true;
  }
  instance.reset();
  for (int i = 0; i < kLaterLoads; ++i) {
    const TTimes later = TimedLoad(*stream, instance);
    instance.reset();
    if (i == 0 || later.Cpu < load.Later.Cpu) load.Later.Cpu = later.Cpu;
    if (i == 0 || later.Wall < load.Later.Wall) load.Later.Wall = later.Wall;
  }
  return load;
}

// Each document's first load in a process of its own, forked before this one
// has made or loaded anything, so that no load finds memory another left.
std::map<std::string, TFirstLoad> MeasureFirstLoads() {
  std::map<std::string, TFirstLoad> loads;
  for (const TDocumentKind& kind : DocumentKinds()) {
    int channel[2];
    if (pipe(channel) != 0) continue;
    const pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      const TFirstLoad load = MeasureFirstLoad(kind.Suffix);
      const bool written = write(channel[1], &load, sizeof load) == static_cast<ssize_t>(sizeof load);
      _exit(written ? 0 : 1);
    }
    close(channel[1]);
    TFirstLoad load;
    const bool read = child > 0 && ::read(channel[0], &load, sizeof load) == static_cast<ssize_t>(sizeof load);
    close(channel[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    if (read) loads.emplace(kind.Suffix, load);
  }
  return loads;
}

// The reader against the bare pass in pairs: each load right after a bare
// pass over the same bytes, and the median of the pairs' ratios. The speed
// of a virtual machine among others changes from one moment to the next, so
// benchmarks run one after the other can meet different speeds (the bare
// pass alone was seen to take 24 ms and 43 ms on the same core minutes
// apart), while the two halves of a pair meet one.
constexpr int kPairs = 15;

struct TPaired {
  double Cpu = 0;
  double Wall = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

TPaired MeasurePaired(const std::string& suffix) {
  const std::string& xml = Document(suffix);
  std::unique_ptr<TMemoryStream> stream = DocumentStream(suffix);
  std::vector<double> cpu, wall;
  for (int i = 0; i <= kPairs; ++i) {
    const double bareCpu = ProcessCpuSeconds();
    const auto bareWall = std::chrono::steady_clock::now();
    BareSaxPass(xml);
    const TTimes bare = {ProcessCpuSeconds() - bareCpu,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - bareWall).count()};
    std::unique_ptr<TInstance> instance;
    const TTimes read = TimedLoad(*stream, instance);
    instance.reset();
    if (i == 0) continue;  // the first pair warms up
    cpu.push_back(read.Cpu / bare.Cpu);
    wall.push_back(read.Wall / bare.Wall);
  }
  return {Median(cpu), Median(wall)};
}

void PrintTarget(const char* label, double ratio, double limit) {
  std::printf("  %-46s %8.2fx  (target %.1fx or less: %s)\n", label, ratio, limit, ratio <= limit ? "met" : "NOT met");
}

void PrintSummary(const TTimesReporter& times, const std::map<std::string, TFirstLoad>& firstLoads) {
  for (const TDocumentKind& kind : DocumentKinds()) {
    const std::string tail = kind.Suffix;
    std::printf("\n%s: %d facts, %.1f MB of XML\n", kind.Label, kind.Facts,
                static_cast<double>(Document(tail).size()) / (1 << 20));
    const std::string bare = "BM_BareLibxml2Pass" + tail, base = "BM_SaxBaseOnly" + tail,
                      read = "BM_InstanceRead" + tail;
    if (times.CpuSeconds(bare) > 0 && times.CpuSeconds(base) > 0)
      std::printf("  %-46s %8.2fx\n", "SAX reading base alone / bare pass, CPU",
                  times.CpuSeconds(base) / times.CpuSeconds(bare));
    if (times.CpuSeconds(bare) > 0 && times.CpuSeconds(read) > 0) {
      std::printf("  %-46s %8.2fx\n", "reader / bare pass, CPU, benchmarks apart",
                  times.CpuSeconds(read) / times.CpuSeconds(bare));
      std::printf("  %-46s %8.2fx\n", "reader / bare pass, wall, benchmarks apart", times.Ratio(read, bare));
      // Judged on the small documents, in pairs.
      if (Document(tail).size() < (50u << 20)) {
        const TPaired paired = MeasurePaired(tail);
        PrintTarget("reader / bare pass, CPU, median of pairs", paired.Cpu, 2.0);
        std::printf("  %-46s %8.2fx\n", "reader / bare pass, wall, median of pairs", paired.Wall);
      }
    }
    auto first = firstLoads.find(tail);
    if (first == firstLoads.end()) continue;
    const TFirstLoad& load = first->second;
    if (load.Later.Cpu > 0) {
      PrintTarget("first load in a process / a later one, CPU", load.First.Cpu / load.Later.Cpu, 1.5);
      std::printf("  %-46s %8.2fx\n", "first load in a process / a later one, wall",
                  load.First.Wall / load.Later.Wall);
    }
    if (!load.Measured) {
      std::printf("  peak memory not measured (/proc/self/clear_refs is not writable)\n");
      continue;
    }
    // Only a large document's figures stand for what a fact costs: a small
    // one's are mostly the reader's fixed buffers.
    const bool large = kind.Facts >= 100000;
    std::printf("  %-46s %8.0f bytes%s\n", "peak memory of the first load, per fact", load.PeakPerFact,
                !large ? "" : load.PeakPerFact <= 1024 ? "  (target 1024 or less: met)"
                                                       : "  (target 1024 or less: NOT met)");
    std::printf("  %-46s %8.0f bytes\n", "kept after the first load, per fact", load.KeptPerFact);
  }
  std::printf("\n");
  const double read = times.Seconds("BM_InstanceRead_13MB"), write = times.Seconds("BM_InstanceWrite"),
               search = times.Seconds("BM_FirstSearchAfterRead");
  if (read > 0 && write > 0) std::printf("%-48s %8.2fx\n", "writer / reader, wall", write / read);
  if (read > 0 && search > 0) std::printf("%-48s %8.2fx\n", "first search after a read / reader, wall", search / read);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  InitXml();
  // Before this process makes or loads anything of its own.
  const std::map<std::string, TFirstLoad> firstLoads = MeasureFirstLoads();
  RegisterBySize();
  TTimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter, firstLoads);
  benchmark::Shutdown();
  return 0;
}
