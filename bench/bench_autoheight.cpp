// Automatic row heights of an open-axis form of 10,000 items whose names are
// filled in bulk: measured on the row auto-height thread, against measuring
// the same texts one after another on one thread (the baseline), in Qt's
// font metrics on the offscreen platform. Ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "grid/qt/qtscreencanvas.h"
#include "grid/screencanvas.h"
#include "platform/uitimers.h"
#include "repgrid/heightthread.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"
#include "repgrid/repgrid.h"
#include "timesreporter.h"

namespace {

using namespace tarq;

constexpr int kItems = 10000;

// A title row and one item of the open axis "A": its name (auto-sized, in a
// column of 300 pixels) and an amount.
const char* const kForm =
    "<fastgrid from_col=\"1\" to_col=\"2\" from_row=\"1\" to_row=\"2\">\r\n"
    "<styles>\r\n<style id=\"1\" itype=\"1\" autosize=\"1\"/>\r\n<style id=\"2\" itype=\"2\"/>\r\n</styles>\r\n"
    "<cols>\r\n<col id=\"1\" width=\"300\"/>\r\n<col id=\"2\" width=\"120\"/>\r\n</cols>\r\n"
    "<rows>\r\n<row id=\"2\" prefix=\"010\" aspect_1=\"A\"/>\r\n</rows>\r\n"
    "<cells>\r\n<cell row=\"1\" col=\"1\" colspan=\"2\">Расшифровка</cell>\r\n"
    "<cell row=\"2\" col=\"1\" style=\"1\" taxis_1=\"A\"/>\r\n"
    "<cell row=\"2\" col=\"2\" style=\"2\" concept=\"t:Amount\" scenario_1=\"A=*\"/>\r\n"
    "</cells>\r\n</fastgrid>\r\n";

// Names of counterparties, from a short one to one of several lines; the
// two sets differ so that every filling changes every row.
std::string Name(int item, int set) {
  static const char* const kWords[] = {"Общество", "с", "ограниченной", "ответственностью", "«Северная",
                                       "торговая", "компания»", "филиал", "в", "городе", "Екатеринбурге",
                                       "ИНН", "6670012345", "КПП", "667001001"};
  std::string name;
  const int words = 2 + (item * 7 + set * 5) % 12;
  for (int w = 0; w < words; ++w) {
    if (!name.empty()) name += ' ';
    name += kWords[(item + w * 3 + set) % std::size(kWords)];
  }
  return name;
}

// The form with its 10,000 items (clones of the template item, numbered as
// the item commands number them) in work mode.
struct TForm {
  TForm() {
    grid.LoadFromXMLString(kForm);
    grid.SetWorkMode(wmWork);
    // Doubled until there are enough: copies of the rows after the title.
    for (int items = 1; items < kItems;) {
      const int n = std::min(items, kItems - items);
      grid.DuplicateRows(2 + items, 2, 1 + n, 0);
      items += n;
    }
    for (int i = 1; i <= kItems; ++i) grid.RepRow(i + 1)->SetOid(std::to_string(i));
    grid.RowAxis().ClearLists();
    grid.RowAxis().RegisterLists(1, grid.GetMaxRow(), "");
  }
  TXBRLRepRange& NameCell(int item) { return *grid.RangeAt(TPoint{1, item + 1}, true); }
  // Every name set anew while the grid is filled in bulk; the filling ends
  // when the guard goes.
  void Fill(std::optional<TXBRLRepGrid::TLoadingGuard>& loading, int set) {
    loading.emplace(grid);
    for (int i = 1; i <= kItems; ++i) NameCell(i).SetText(Name(i, set));
  }
  TXBRLRepGrid grid;
};

TForm& Form() {
  static TForm form;
  return form;
}

// Timers that never tick: the heights are fetched by the benchmark itself.
class TIdleTimers final : public IUiTimers {
 public:
  int StartTimer(int, std::function<void()>) override { return ++last_; }
  void StopTimer(int) override {}

 private:
  int last_ = 0;
};

// Each pass fills every name anew (not timed) and times the end of the
// filling; heights still on their way are then fetched, not timed.
void TimeEndOfFilling(benchmark::State& state) {
  TForm& form = Form();
  int set = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<TXBRLRepGrid::TLoadingGuard> loading;
    form.Fill(loading, ++set % 2);
    state.ResumeTiming();
    loading.reset();
    state.PauseTiming();
    form.grid.RowHeightsInFlight().Apply(true);
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(form.grid.GetRowHeight(2));
}

// With no timers to bring the heights back later, the end of the filling
// waits for the thread: every row has its height when it returns.
void BM_HeightsOnTheThread(benchmark::State& state) {
  StartAutoHeightThread();
  TimeEndOfFilling(state);
  StopAutoHeightThread();
}
BENCHMARK(BM_HeightsOnTheThread)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Only what the window waits for: the rows copied out and handed over.
void BM_WindowBlockedByHandOver(benchmark::State& state) {
  StartAutoHeightThread();
  TIdleTimers timers;
  SetUiTimers(&timers);
  TimeEndOfFilling(state);
  SetUiTimers(nullptr);
  StopAutoHeightThread();
}
BENCHMARK(BM_WindowBlockedByHandOver)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_HeightsWithoutTheThread(benchmark::State& state) { TimeEndOfFilling(state); }
BENCHMARK(BM_HeightsWithoutTheThread)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_MeasureTextsOneThread(benchmark::State& state) {
  TForm& form = Form();
  // The same texts in the same font and width as the rows hand over.
  std::vector<TAutoHeightText> texts(kItems);
  for (int i = 1; i <= kItems; ++i) {
    form.NameCell(i).SetText(Name(i, 0));
    form.NameCell(i).GetAutoHeightText(0, texts[static_cast<size_t>(i - 1)]);
  }
  std::unique_ptr<TCanvas> canvas = CreateScreenCanvas();
  for (auto _ : state) {
    int total = 0;
    for (const TAutoHeightText& text : texts) total += text.Measure(*canvas);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_MeasureTextsOneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void PrintSummary(const TTimesReporter& times) {
  std::printf("\n");
  PrintRatio(times, "heights on the thread / measuring alone", "BM_HeightsOnTheThread", "BM_MeasureTextsOneThread",
             1.5);
  PrintRatio(times, "window blocked / measuring alone", "BM_WindowBlockedByHandOver", "BM_MeasureTextsOneThread",
             0.5);
  PrintRatio(times, "without the thread / measuring alone", "BM_HeightsWithoutTheThread",
             "BM_MeasureTextsOneThread", 0);
  if (const double alone = times.Seconds("BM_MeasureTextsOneThread"); alone > 0)
    std::printf("%-40s %6.1f ms\n", "10,000 names measured on one thread", alone * 1e3);
  if (const double blocked = times.Seconds("BM_WindowBlockedByHandOver"); blocked > 0)
    std::printf("%-40s %6.1f ms\n", "window blocked by the hand-over", blocked * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  InstallQtScreenCanvas();
  return tarq::RunBenchmarksWithSummary(argc, argv, PrintSummary);
}
