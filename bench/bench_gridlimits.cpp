// The grid at the largest size a form may ask for (16384 columns, 1048576
// rows) with a handful of cells, one merged range as wide as the grid and
// one as tall: loading it, clearing it and loading it again, against making
// and freeing that many columns and rows with SetSize, which any load of
// such a form must do, and against the same cycle on a form of the grid's
// default size; and painting it, against painting the small form. Ratios and
// the cycle's own time are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "grid/fastgrid.h"
#include "grid/fragmentplace.h"
#include "grid/screencanvas.h"
#include "tests/grid/fakeviewport.h"
#include "tests/platform/recordingcanvas.h"
#include "timesreporter.h"

namespace {

using namespace tarq;

std::string Form(int cols, int rows) {
  const std::string c = std::to_string(cols), r = std::to_string(rows);
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<fastgrid from_col=\"1\" to_col=\"" + c +
         "\" from_row=\"1\" to_row=\"" + r + "\">\r\n<cells>\r\n"
         "<cell row=\"1\" col=\"1\">first</cell>\r\n"
         "<cell row=\"2\" col=\"1\" colspan=\"" + c + "\">as wide as the grid</cell>\r\n"
         "<cell row=\"3\" col=\"2\" rowspan=\"" + std::to_string(rows - 2) + "\">as tall</cell>\r\n"
         "<cell row=\"" + r + "\" col=\"" + c + "\">last</cell>\r\n</cells>\r\n</fastgrid>\r\n";
}

const std::string& LargestForm() {
  static const std::string form = Form(kMaxGridCols, kMaxGridRows);
  return form;
}

const std::string& SmallForm() {
  static const std::string form = Form(32, 256);
  return form;
}

// Grids measure text through the screen canvas; a recording one needs no
// display.
void UseRecordingCanvas() {
  SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
}

void LoadClearLoad(benchmark::State& state, const std::string& form) {
  UseRecordingCanvas();
  TFastGrid grid;
  for (auto _ : state) {
    grid.LoadFromXMLString(form);
    grid.Clear();
    grid.LoadFromXMLString(form);
    benchmark::DoNotOptimize(grid.GetMaxRow());
    state.PauseTiming();
    grid.Clear();
    state.ResumeTiming();
  }
}

void BM_LoadClearLoadLargest(benchmark::State& state) { LoadClearLoad(state, LargestForm()); }
void BM_LoadClearLoadSmall(benchmark::State& state) { LoadClearLoad(state, SmallForm()); }
BENCHMARK(BM_LoadClearLoadLargest)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_LoadClearLoadSmall)->Unit(benchmark::kMicrosecond)->Repetitions(3);

// The columns and rows of the largest grid made and freed, nothing else.
void BM_MakeRowsLargest(benchmark::State& state) {
  UseRecordingCanvas();
  TFastGrid grid;
  for (auto _ : state) {
    grid.SetSize(TPoint{kMaxGridCols, kMaxGridRows});
    grid.SetSize(TPoint{32, 256});
    benchmark::DoNotOptimize(grid.GetMaxRow());
  }
}
BENCHMARK(BM_MakeRowsLargest)->Unit(benchmark::kMillisecond)->Repetitions(3);

void Paint(benchmark::State& state, const std::string& form) {
  UseRecordingCanvas();
  TFastGrid grid;
  grid.LoadFromXMLString(form);
  TFakeViewport viewport(1024, 768);
  grid.SetViewport(&viewport);
  grid.SetBounds(0, 0, 1024, 768);
  for (auto _ : state) {
    TRecordingCanvas canvas;
    grid.Paint(canvas);
    benchmark::DoNotOptimize(canvas.calls.size());
  }
  grid.SetViewport(nullptr);
}

void BM_PaintLargest(benchmark::State& state) { Paint(state, LargestForm()); }
void BM_PaintSmall(benchmark::State& state) { Paint(state, SmallForm()); }
BENCHMARK(BM_PaintLargest)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_PaintSmall)->Unit(benchmark::kMillisecond)->Repetitions(3);

void PrintSummary(const TTimesReporter& times) {
  std::printf("\n");
  PrintRatio(times, "largest load-clear-load / make rows", "BM_LoadClearLoadLargest",
             "BM_MakeRowsLargest", 3.0);
  PrintRatio(times, "largest load-clear-load / small one", "BM_LoadClearLoadLargest",
             "BM_LoadClearLoadSmall", 0);
  PrintRatio(times, "paint largest / paint small", "BM_PaintLargest", "BM_PaintSmall", 0);
  if (const double cycle = times.Seconds("BM_LoadClearLoadLargest"); cycle > 0)
    std::printf("%-40s %6.0f ms\n", "largest load-clear-load takes", cycle * 1e3);
}

}  // namespace

int main(int argc, char** argv) { return tarq::RunBenchmarksWithSummary(argc, argv, PrintSummary); }
