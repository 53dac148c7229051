// Fact binding on an open-axis form: 100,000 facts (25,000 counterparties
// of four amounts each) read from instance XML, laid out into the form,
// which grows an item for each counterparty, and written back into a fresh
// instance; against reading the same XML into an instance and walking
// every fact of it. The ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/dimensions.h"
#include "core/fact.h"
#include "core/instance.h"
#include "core/words.h"
#include "grid/screencanvas.h"
#include "platform/streams.h"
#include "repgrid/repgrid.h"
#include "tests/grid/fakeviewport.h"
#include "tests/platform/recordingcanvas.h"
#include "timesreporter.h"

namespace {

using namespace tarq;

constexpr int kItems = 25000;
constexpr int kConcepts = 4;
constexpr char kEntity[] = "http://www.cbr.ru#1234567890123";

constexpr const char* kForm =
    "<fastgrid from_col=\"1\" to_col=\"5\" from_row=\"1\" to_row=\"3\" model=\"B\" xmlns:t=\"http://t\">\r\n"
    "<styles>\r\n<style id=\"1\" itype=\"1\"/>\r\n<style id=\"2\" itype=\"2\" unit=\"RUB\"/>\r\n</styles>\r\n"
    "<rows>\r\n<row id=\"2\" prefix=\"010\" aspect_1=\"t:Party\"/>\r\n</rows>\r\n"
    "<cells>\r\n<cell row=\"1\" col=\"1\">Title</cell>\r\n"
    "<cell row=\"2\" col=\"1\" style=\"1\" taxis_1=\"t:Party\"/>\r\n"
    "<cell row=\"2\" col=\"2\" style=\"2\" concept=\"t:A1\" period=\"@date\" scenario_1=\"t:Party=*\"/>\r\n"
    "<cell row=\"2\" col=\"3\" style=\"2\" concept=\"t:A2\" period=\"@date\" scenario_1=\"t:Party=*\"/>\r\n"
    "<cell row=\"2\" col=\"4\" style=\"2\" concept=\"t:A3\" period=\"@date\" scenario_1=\"t:Party=*\"/>\r\n"
    "<cell row=\"2\" col=\"5\" style=\"2\" concept=\"t:A4\" period=\"@date\" scenario_1=\"t:Party=*\"/>\r\n"
    "<cell row=\"3\" col=\"1\">Total</cell>\r\n</cells>\r\n"
    "<typedDomains>\r\n<t:Party>t:PartyName</t:Party>\r\n</typedDomains>\r\n</fastgrid>\r\n";

// The instance XML of the facts, as the runtime gives a page its data.
const std::string& InstanceXML() {
  // Built once, on the first call, and kept for the whole run; both benchmarks read the same
  // bytes.
  static const std::string xml = [] {
    TInstance instance;
    instance.AddNamespace("t", "http://t");
    instance.AddNamespace("iso4217", "http://www.xbrl.org/2003/iso4217");
    instance.AddUnit("RUB", "iso4217:RUB");
    TPeriod period;
    period.Instant = TextToDate("31.12.2024");
    {
      TWriteVersion version(instance);
      for (int i = 0; i < kItems; ++i) {
        TDimensions scenario;
        TDimension* party = scenario.AddDimension("t:Party");
        // Each counterparty's member text is different, so FindOrAddContext makes a new context
        // for each item: 25,000 contexts in all.
        party->SetMember("Контрагент " + std::to_string(i));
        party->SetTypedElement("t:PartyName");
        TContext* context = instance.FindOrAddContext(kEntity, period, nullptr, "", nullptr, &scenario);
        context->SetModelIndex("B", i + 1);
        // The code given for concept t:A<c> is B:010:<c+1>, the form's model, the row prefix and
        // the column of that concept's cell, so t:A3 goes with B:010:4. The value is i*10+c: item
        // 7, concept 3 gets "73".
        for (int c = 1; c <= kConcepts; ++c)
          instance.SetFact(version.Number(), context->GetName(), "B:010:" + std::to_string(c + 1), "0", "RUB",
                           std::to_string(i * 10 + c), "t:A" + std::to_string(c));
      }
      version.Commit();
    }
    TMemoryStream stream;
    TReadVersion version(instance);
    instance.SaveToStream(version.Number(), stream, nullptr, "", false, true, "");
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  }();
  return xml;
}

void ReadInstance(TInstance& instance) {
  TMemoryStream stream;
  stream.WriteBuffer(InstanceXML().data(), static_cast<int64_t>(InstanceXML().size()));
  // The stream is rewound after the write; otherwise the load would start at its end.
  stream.SetPosition(0);
  instance.LoadFromStream(stream, 0);
}

void BM_BindAndWriteBack(benchmark::State& state) {
  // Set before any grid is made, since grids measure text through the screen canvas.
  SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
  TFakeViewport viewport(1024, 768);
  // Builds the XML here, so that the first timed iteration does not pay for making it.
  InstanceXML();
  int placed = 0;
  for (auto _ : state) {
    // Making the grid and loading the form are not timed; only reading the XML, binding the facts
    // and saving them again are.
    state.PauseTiming();
    auto grid = std::make_unique<TXBRLRepGrid>();
    grid->SetViewport(&viewport);
    grid->LoadFromXMLString(kForm);
    grid->Entity = kEntity;
    grid->SetDefaultPeriod("31.12.2024");
    grid->SetWorkMode(wmWork);
    state.ResumeTiming();
    TInstance instance;
    ReadInstance(instance);
    grid->LoadFacts(instance, false);
    TInstance written;
    grid->SaveFacts(written, false);
    placed = grid->GetMaxRow();
    state.PauseTiming();
    // Freeing the grid, with its 25,000 grown rows, is left out of the time.
    grid.reset();
    state.ResumeTiming();
  }
  // The title row, one row per counterparty and the total row: 1 + 25,000 + 1 = 25,002.
  if (placed != kItems + 2) state.SkipWithError("the items were not all laid out");
}
// One iteration per repetition, three repetitions.
BENCHMARK(BM_BindAndWriteBack)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ReadAndWalk(benchmark::State& state) {
  InstanceXML();
  int64_t facts = 0;
  for (auto _ : state) {
    TInstance instance;
    ReadInstance(instance);
    TReadVersion version(instance);
    TFactsList list;
    THashNodesList contexts;
    instance.Contexts.GetNodeList(contexts);
    // The list gathers the facts of every context in turn, so after the loop it holds them all;
    // the check below expects 25,000 × 4 = 100,000.
    for (THashNode* context : contexts) instance.GetContextFacts(version.Number(), context->GetName(), list, "");
    facts = list.Count();
    benchmark::DoNotOptimize(facts);
  }
  if (facts != int64_t{kItems} * kConcepts) state.SkipWithError("not every fact was read");
}
BENCHMARK(BM_ReadAndWalk)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void PrintSummary(const TTimesReporter& times) {
  std::printf("\n");
  PrintRatio(times, "bind + write back / read + walk", "BM_BindAndWriteBack", "BM_ReadAndWalk", 0);
  // The line is printed only when the bind benchmark has a time.
  if (const double bind = times.Seconds("BM_BindAndWriteBack"); bind > 0)
    std::printf("%-40s %6.1f ms\n", "100,000 facts bound and written back", bind * 1e3);
}

}  // namespace

int main(int argc, char** argv) { return tarq::RunBenchmarksWithSummary(argc, argv, PrintSummary); }
