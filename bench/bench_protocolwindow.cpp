// What a user waits for in the protocol window: a validation run of 10,000
// firings shown in the window as its records are rendered, against opening
// the same finished protocol as a static page in a browser view of the same
// size. Both end when the page has run everything it was given and laid
// itself out (a script that reads the body's height comes back).
//
// The run: 400 roles of 25 assertions (bench/protocolrecords.h), 60,800
// records.
#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "bench/protocolrecords.h"
#include "bench/timesreporter.h"
#include "bench/webenginebench.h"
#include "browser/web/webbrowserex.h"
#include "editor/validation/qt/protocolwindow.h"

namespace tarq {
namespace {

constexpr int kRoles = 400;
constexpr int kAssertions = 25;
constexpr int kWidth = 900;
constexpr int kHeight = 700;
constexpr int kWaitMs = 600000;

const std::vector<std::string>& TheRecords() {
  static const std::vector<std::string> records = bench::ProtocolRecords(kRoles, kAssertions);
  return records;
}

// The finished protocol of the run as a file, rendered once without a window.
std::string theFile;
size_t theBytes = 0;

void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Forces the page's layout and waits for the answer: the page has run every
// script handed to it before and can be painted.
bool PageLaidOut(TWebBrowserEx& view) {
  bool ok = false;
  const QVariant height = view.EvaluateScript("document.body ? document.body.scrollHeight : 0", kWaitMs, &ok);
  return ok && height.toInt() > 0;
}

void BM_RunInProtocolWindow(benchmark::State& state) {
  const std::vector<std::string>& records = TheRecords();
  for (auto _ : state) {
    state.PauseTiming();
    TxbrlHTMLProtocolWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(kWidth, kHeight);
    window.show();
    TxbrlHTMLProtocolForm& model = window.Model();
    model.NewDocument();
    model.StartProtocol();
    model.StructureState = 1;
    for (int i = 0; i < kWaitMs / 10 && !window.PageCurrent(); ++i) Wait(10);
    if (!window.PageCurrent()) {
      state.SkipWithError("the protocol window's page did not load");
      break;
    }
    state.ResumeTiming();

    // As the run renders each record: the window's pump runs after it.
    bool stop = false;
    for (const std::string& line : records) model.RenderProgressRecord(stop, ParseProgressRecord(line));
    while (!window.PageCurrent()) Wait(1);
    if (!PageLaidOut(*window.Protocol())) state.SkipWithError("the page did not answer");

    state.PauseTiming();
    model.Idle = true;
    window.close();
    state.ResumeTiming();
  }
  state.counters["records"] = static_cast<double>(records.size());
  state.counters["firings"] = kRoles * kAssertions;
}

void BM_OpenFinishedProtocol(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TWebBrowserEx view;
    view.resize(kWidth, kHeight);
    view.show();
    view.setHtml("<html><body></body></html>", QUrl("about:blank"));
    if (!view.WaitForReady(kWaitMs)) {
      state.SkipWithError("the empty page did not load");
      break;
    }
    QEventLoop loaded;
    bool ok = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, &loaded, [&](bool done) {
      ok = done;
      loaded.quit();
    });
    state.ResumeTiming();

    view.load(QUrl::fromLocalFile(QString::fromStdString(theFile)));
    loaded.exec();
    if (!ok || !PageLaidOut(view)) state.SkipWithError("the protocol page did not load");
  }
  state.counters["html_bytes"] = static_cast<double>(theBytes);
}

BENCHMARK(BM_RunInProtocolWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(4)->UseRealTime();
BENCHMARK(BM_OpenFinishedProtocol)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(4)->UseRealTime();

}  // namespace
}  // namespace tarq

int main(int argc, char** argv) {
  tarq::bench::PrepareOffscreenWebEngine();
  QApplication app(argc, argv);

  // The same protocol the window shows, as its document writes it out.
  QTemporaryDir dir;
  {
    tarq::TQtUiPump pump;
    tarq::TxbrlHTMLProtocolForm form(pump);
    form.StartProtocol();
    form.StructureState = 1;
    bool stop = false;
    for (const std::string& line : tarq::TheRecords())
      form.RenderProgressRecord(stop, tarq::ParseProgressRecord(line));
    const std::string html = form.Document().Html();
    tarq::theBytes = html.size();
    tarq::theFile = dir.filePath("protocol.html").toStdString();
    std::ofstream(tarq::theFile, std::ios::binary) << html;
  }

  // The two take turns, repetition by repetition: on a shared machine both
  // then meet the same neighbours.
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  return tarq::RunBenchmarksWithSummary(count, args.data(), [](const tarq::TTimesReporter& times) {
    std::printf("\nprotocol of %d firings (%zu records), %zu bytes of HTML\n", tarq::kRoles * tarq::kAssertions,
                tarq::TheRecords().size(), tarq::theBytes);
    std::printf("%-40s %8.0f ms\n", "the finished page opened", times.Seconds("BM_OpenFinishedProtocol") * 1e3);
    tarq::PrintRatio(times, "run shown in the window / static page", "BM_RunInProtocolWindow",
                     "BM_OpenFinishedProtocol", 2.0);
  });
}
