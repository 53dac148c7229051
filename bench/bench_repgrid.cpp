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
#include "longform.h"
#include "repgrid/repgrid.h"
#include "tests/grid/fakeviewport.h"
#include "tests/platform/recordingcanvas.h"
#include "timesreporter.h"

namespace {

using namespace tarq;

constexpr int kRows = 5000;

const std::string& Form() {
  static const std::string form = bench::LongFormXml(kRows);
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
