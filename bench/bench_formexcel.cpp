// The Excel export of a form of 20,000 rows (a caption, a row code and two
// amounts each) to an .xls file, against writing the same cells' texts to a
// CSV file in the same run. Both walk the grid's cells; the ratio is what the
// workbook's formats, numbers and records cost over plain text.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "grid/screencanvas.h"
#include "longform.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "repgrid/excelexport.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "tests/platform/recordingcanvas.h"
#include "timesreporter.h"

namespace {

using namespace tarq;

constexpr int kRows = 20000;

// The form in work mode with both amounts of every row filled, some negative.
TXBRLRepGrid& FilledGrid() {
  static const std::unique_ptr<TXBRLRepGrid> grid = [] {
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    auto g = std::make_unique<TXBRLRepGrid>();
    g->LoadFromXMLString(bench::LongFormXml(kRows));
    g->SetWorkMode(wmWork);
    for (int r = 1; r <= kRows; ++r)
      for (int c = 3; c <= 4; ++c) {
        const long long value = (r * 7919LL + c * 104729LL) % 100000000 - (r % 7 == 0 ? 50000000 : 0);
        g->RangeAt(TPoint{c, r}, true)->SetText(std::to_string(value));
      }
    return g;
  }();
  return *grid;
}

// A scratch file, removed at the end of the run.
class TScratchFile {
 public:
  explicit TScratchFile(const char* suffix) {
    std::string pattern = std::string("/tmp/tarq-bench-XXXXXX") + suffix;
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(std::char_traits<char>::length(suffix)));
    if (fd < 0) throw Exception("Cannot make a temporary file");
    ::close(fd);
    name_ = pattern;
  }
  ~TScratchFile() { ::unlink(name_.c_str()); }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

long long FileSize(const std::string& name) {
  TFileStream in(name, fmOpenRead);
  return in.Size();
}

void BM_ExportFormXls(benchmark::State& state) {
  TXBRLRepGrid& grid = FilledGrid();
  TScratchFile file(".xls");
  for (auto _ : state) {
    TFastGridExcel excel;
    excel.ExportSheet(file.Name(), "Форма", false, true, &grid);
  }
  state.counters["bytes"] = static_cast<double>(FileSize(file.Name()));
}

// Each cell's display text, quoted, a line per row.
void BM_WriteFormCsvBaseline(benchmark::State& state) {
  TXBRLRepGrid& grid = FilledGrid();
  TScratchFile file(".csv");
  for (auto _ : state) {
    std::string csv;
    for (int r = 1; r <= grid.GetMaxRow(); ++r) {
      for (int c = 1; c <= grid.GetMaxCol(); ++c) {
        if (c > 1) csv += ';';
        if (TXBRLRepRange* cell = grid.RangeAt(TPoint{c, r}, true)) {
          csv += '"';
          csv += cell->GetDisplayText();
          csv += '"';
        }
      }
      csv += "\r\n";
    }
    TFileStream out(file.Name(), fmCreate);
    out.WriteBuffer(csv.data(), static_cast<int64_t>(csv.size()));
  }
  state.counters["bytes"] = static_cast<double>(FileSize(file.Name()));
}

BENCHMARK(BM_ExportFormXls)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_WriteFormCsvBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void PrintSummary(const TTimesReporter& times) {
  std::printf("\n");
  PrintRatio(times, "export form .xls / write CSV", "BM_ExportFormXls", "BM_WriteFormCsvBaseline", 0);
}

}  // namespace

int main(int argc, char** argv) { return tarq::RunBenchmarksWithSummary(argc, argv, PrintSummary); }
