// Text import into an open-axis form: a windows-1251 file of 100,000 lines
// (a counterparty, its tax id, an amount and a date each) read, decoded and
// laid out by position into a form whose open axis grows an item a line,
// then checked as before a save; against reading, decoding and splitting the
// same file into its items alone. The save through the runtime is left out:
// the runtime's own benchmarks measure it. The ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/import/dataimport.h"
#include "app/import/importmapping.h"
#include "grid/screencanvas.h"
#include "platform/codepage.h"
#include "repgrid/repgrid.h"
#include "tests/grid/fakeviewport.h"
#include "tests/platform/recordingcanvas.h"
#include "timesreporter.h"

namespace {

using namespace tarq;

constexpr int kLines = 100000;

constexpr const char* kForm =
    "<fastgrid from_col=\"1\" to_col=\"4\" from_row=\"1\" to_row=\"3\" xmlns:t=\"http://t\">\r\n"
    "<styles>\r\n<style id=\"1\" itype=\"1\"/>\r\n<style id=\"2\" itype=\"2\" unit=\"RUB\"/>\r\n"
    "<style id=\"3\" itype=\"4\"/>\r\n</styles>\r\n"
    "<rows>\r\n<row id=\"2\" prefix=\"010\" aspect_1=\"t:Party\"/>\r\n<row id=\"3\" prefix=\"090\"/>\r\n</rows>\r\n"
    "<cells>\r\n<cell row=\"1\" col=\"1\">Title</cell>\r\n"
    "<cell row=\"2\" col=\"1\" style=\"1\" taxis_1=\"t:Party\"/>\r\n"
    "<cell row=\"2\" col=\"2\" style=\"1\" concept=\"t:TaxId\" period=\"@date\" scenario_1=\"t:Party=*\"/>\r\n"
    "<cell row=\"2\" col=\"3\" style=\"2\" concept=\"t:Amount\" period=\"@date\" scenario_1=\"t:Party=*\"/>\r\n"
    "<cell row=\"2\" col=\"4\" style=\"3\" concept=\"t:Due\" period=\"@date\" scenario_1=\"t:Party=*\"/>\r\n"
    "<cell row=\"3\" col=\"1\">Total</cell>\r\n"
    "<cell row=\"3\" col=\"3\" style=\"2\" concept=\"t:Total\" period=\"@date\"/>\r\n</cells>\r\n"
    "<typedDomains>\r\n<t:Party>t:PartyName</t:Party>\r\n</typedDomains>\r\n</fastgrid>\r\n";

// The file, written once per run into the temporary folder.
const std::string& ImportFile() {
  static const std::string path = [] {
    const std::string file = (std::filesystem::temp_directory_path() / "tarq_bench_import.txt").string();
    std::string text;
    for (int i = 1; i <= kLines; ++i)
      text += "Контрагент " + std::to_string(i) + "\t" + std::to_string(7700000000LL + i) + "\t" +
              std::to_string(i % 997) + " " + std::to_string(100 + i % 900) + "\t" +
              std::to_string(1 + i % 28) + ".12.2025\r\n";
    std::ofstream(file, std::ios::binary) << Utf8ToCp1251(text);
    return file;
  }();
  return path;
}

void BM_ImportIntoOpenAxis(benchmark::State& state) {
  SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
  TFakeViewport viewport(1024, 768);
  ImportFile();
  int rows = 0;
  bool checked = false;
  for (auto _ : state) {
    state.PauseTiming();
    auto grid = std::make_unique<TXBRLRepGrid>();
    grid->SetViewport(&viewport);
    grid->LoadFromXMLString(kForm);
    grid->SetDefaultPeriod("31.12.2024");
    grid->SetWorkMode(wmWork);
    TdataImportFrm runner;
    state.ResumeTiming();
    std::vector<std::string> lines;
    ReadImportFileLines(ImportFile(), "win1251", kMaxImportFileBytes, lines);
    checked = runner.FillModelGrid(*grid, lines, "", "import");
    rows = grid->GetMaxRow();
    state.PauseTiming();
    grid.reset();
    state.ResumeTiming();
  }
  if (rows != kLines + 2 || !checked) state.SkipWithError("the lines were not all laid out");
}
BENCHMARK(BM_ImportIntoOpenAxis)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ParseOnly(benchmark::State& state) {
  ImportFile();
  size_t items = 0;
  for (auto _ : state) {
    std::vector<std::string> lines;
    ReadImportFileLines(ImportFile(), "win1251", kMaxImportFileBytes, lines);
    items = 0;
    for (const std::string& line : lines) items += SplitImportItems(line).size();
    benchmark::DoNotOptimize(items);
  }
  if (items != size_t{kLines} * 4) state.SkipWithError("not every item was read");
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void PrintSummary(const TTimesReporter& times) {
  std::printf("\n");
  PrintRatio(times, "import / parse alone", "BM_ImportIntoOpenAxis", "BM_ParseOnly", 0);
  if (const double import = times.Seconds("BM_ImportIntoOpenAxis"); import > 0)
    std::printf("%-40s %6.1f ms\n", "100,000 lines imported", import * 1e3);
}

}  // namespace

int main(int argc, char** argv) { return tarq::RunBenchmarksWithSummary(argc, argv, PrintSummary); }
