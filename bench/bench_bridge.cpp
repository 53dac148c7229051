// The page bridge: what one synchronous call of window.external costs a page
// (a property read that goes to C++ and back through prompt()), against the
// bare round trip of runJavaScript into the same page and back, measured in
// the same run on the same view.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>

#include "bench/timesreporter.h"
#include "bench/webenginebench.h"
#include "browser/autoobject.h"
#include "browser/web/webbrowserex.h"

namespace {

constexpr int kCallsPerScript = 200;

class TBenchExternal : public tarq::TAutoObject {
  Q_OBJECT
  Q_PROPERTY(QString dataString READ dataString WRITE setDataString)

 public:
  TBenchExternal() : TAutoObject("ITarqBrowser") {}
  QString dataString() const { return data_; }
  void setDataString(const QString& value) { data_ = value; }

 private:
  QString data_ = "данные";
};

tarq::TWebBrowserEx* view = nullptr;

void BM_RunJavaScriptRoundTrip(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(view->EvaluateScript("1"));
}

// One script runs kCallsPerScript bridge calls; the summary divides.
void BM_BridgeCalls(benchmark::State& state) {
  const QString script = QString(
      "(function () { var n = 0; for (var i = 0; i < %1; ++i) n += external.dataString.length;"
      " return n; })()").arg(kCallsPerScript);
  for (auto _ : state) {
    bool ok = false;
    const QVariant length = view->EvaluateScript(script, 60000, &ok);
    if (!ok || length.toInt() != 6 * kCallsPerScript) state.SkipWithError("bridge failed");
  }
}

BENCHMARK(BM_RunJavaScriptRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_BridgeCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  tarq::bench::PrepareOffscreenWebEngine();
  QApplication app(argc, argv);

  QTemporaryDir dir;
  const QString page = dir.filePath("bench.html");
  std::ofstream(page.toStdString()) << "<html><body><p>bench</p></body></html>";
  TBenchExternal external;
  tarq::TWebBrowserEx browser;
  browser.OnGetExternal = [&external] { return &external; };
  browser.SecurityManager().AddTrustedFolder(dir.path().toStdString());
  browser.resize(320, 240);
  browser.show();
  browser.Navigate(QUrl::fromLocalFile(page));
  if (!browser.WaitForReady(60000)) {
    std::fprintf(stderr, "the page did not load\n");
    return 1;
  }
  view = &browser;

  return tarq::RunBenchmarksWithSummary(argc, argv, [](const tarq::TTimesReporter& times) {
    const double roundTrip = times.Seconds("BM_RunJavaScriptRoundTrip");
    const double call = times.Seconds("BM_BridgeCalls") / kCallsPerScript;
    if (roundTrip <= 0 || call <= 0) return;
    std::printf("one bridge call                  %8.1f us\n", call * 1e6);
    std::printf("runJavaScript round trip         %8.1f us\n", roundTrip * 1e6);
    std::printf("%-40s %6.2fx\n", "bridge call / runJavaScript round trip", call / roundTrip);
  });
}

#include "bench_bridge.moc"
