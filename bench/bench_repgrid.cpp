// The report grid on a form of 5,000 rows (a caption, a row code and two
// amounts each, as a long balance sheet has them): switching the loaded form
// to work mode, which replaces every area in the rows by a cell sharing it,
// and painting one screen, against the grid engine loading the same form and
// painting the same screen. The report grid's own load is measured for scale.
// Ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "grid/screencanvas.h"
#include "repgrid/repgrid.h"
#include "tests/grid/fakeviewport.h"
#include "tests/platform/recordingcanvas.h"
#include "timesreporter.h"

namespace {

using namespace tarq;

constexpr int kRows = 5000;

const std::string& Form() {
  static const std::string form = [] {
    std::string xml =
        "<fastgrid from_col=\"1\" to_col=\"4\" from_row=\"1\" to_row=\"" + std::to_string(kRows) +
        "\" xmlns:dem=\"http://www.tarq.example/xbrl/demo\">\r\n<styles>\r\n"
        "<style id=\"1\" itype=\"8\"/>\r\n<style id=\"2\" itype=\"2\" unit=\"RUB\"/>\r\n</styles>\r\n"
        "<cols>\r\n<col id=\"1\" width=\"300\"/>\r\n<col id=\"3\" width=\"140\"/>\r\n"
        "<col id=\"4\" width=\"140\"/>\r\n</cols>\r\n<rows>\r\n";
    for (int r = 1; r <= kRows; ++r)
      xml += "<row id=\"" + std::to_string(r) + "\" prefix=\"" + std::to_string(r * 10) + "\"/>\r\n";
    xml += "</rows>\r\n<cells>\r\n";
    for (int r = 1; r <= kRows; ++r) {
      const std::string row = std::to_string(r);
      xml += "<cell row=\"" + row + "\" col=\"1\">Показатель " + row + "</cell>\r\n";
      xml += "<cell row=\"" + row + "\" col=\"2\" style=\"1\" pt=\"duration\"/>\r\n";
      xml += "<cell row=\"" + row + "\" col=\"3\" style=\"2\" concept=\"dem:Item" + row +
             "\" period=\"@date\" pt=\"instant\"/>\r\n";
      xml += "<cell row=\"" + row + "\" col=\"4\" style=\"2\" concept=\"dem:Item" + row +
             "\" period=\"@pye\" pt=\"instant\"/>\r\n";
    }
    return xml + "</cells>\r\n</fastgrid>\r\n";
  }();
  return form;
}

void UseRecordingCanvas() {
  SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
}

// One screen of 1024 x 768 of grid.
size_t PaintScreen(TFastGrid& grid) {
  TRecordingCanvas canvas;
  grid.Paint(canvas);
  return canvas.calls.size();
}

void BM_WorkModeAndPaint(benchmark::State& state) {
  UseRecordingCanvas();
  TFakeViewport viewport(1024, 768);
  for (auto _ : state) {
    state.PauseTiming();
    auto grid = std::make_unique<TXBRLRepGrid>();
    grid->SetViewport(&viewport);
    grid->LoadFromXMLString(Form());
    state.ResumeTiming();
    grid->SetWorkMode(wmWork);
    benchmark::DoNotOptimize(PaintScreen(*grid));
    state.PauseTiming();
    grid.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WorkModeAndPaint)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_EngineLoadAndPaint(benchmark::State& state) {
  UseRecordingCanvas();
  TFakeViewport viewport(1024, 768);
  for (auto _ : state) {
    state.PauseTiming();
    auto grid = std::make_unique<TFastGrid>();
    grid->SetViewport(&viewport);
    state.ResumeTiming();
    grid->LoadFromXMLString(Form());
    benchmark::DoNotOptimize(PaintScreen(*grid));
    state.PauseTiming();
    grid.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EngineLoadAndPaint)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_RepGridLoad(benchmark::State& state) {
  UseRecordingCanvas();
  for (auto _ : state) {
    state.PauseTiming();
    auto grid = std::make_unique<TXBRLRepGrid>();
    state.ResumeTiming();
    grid->LoadFromXMLString(Form());
    benchmark::DoNotOptimize(grid->GetMaxRow());
    state.PauseTiming();
    grid.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RepGridLoad)->Unit(benchmark::kMillisecond)->Repetitions(3);

void PrintSummary(const TTimesReporter& times) {
  std::printf("\n");
  PrintRatio(times, "work mode + paint / engine load + paint", "BM_WorkModeAndPaint", "BM_EngineLoadAndPaint",
             1.0);
  PrintRatio(times, "report load / engine load + paint", "BM_RepGridLoad", "BM_EngineLoadAndPaint", 0);
  if (const double switching = times.Seconds("BM_WorkModeAndPaint"); switching > 0)
    std::printf("%-40s %6.1f ms\n", "5,000 rows to work mode + one screen", switching * 1e3);
}

}  // namespace

int main(int argc, char** argv) { return tarq::RunBenchmarksWithSummary(argc, argv, PrintSummary); }
