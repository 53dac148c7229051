// A task importing 100,000 facts: batch mode loads an XBRL file of 33,334
// debtors (a tax id, an amount and a due date each) into the debtors' form
// of the demo through a hidden report grid and stores the model with the
// real runtime in this process. The baseline, in the same run, is the
// runtime's own save of the same file (^PUT_XBRL of its instance XML, read
// and stored by the runtime alone). The ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/batch/batchmode.h"
#include "app/programentry.h"
#include "bench/timesreporter.h"
#include "core/instance.h"
#include "editor/editform.h"
#include "editor/groups/transferdata.h"
#include "grid/screencanvas.h"
#include "platform/streams.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;

constexpr int kDebtors = 33334;  // three facts each: 100,002 facts
constexpr char kOgrn[] = "1234567890123";

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

std::string DebtorsXml() {
  std::string xml =
      R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" xmlns:xbrldi="http://xbrl.org/2006/xbrldi" )"
      R"(xmlns:iso4217="http://www.xbrl.org/2003/iso4217" xmlns:dem="http://www.tarq.example/xbrl/demo">)"
      R"(<xbrli:unit id="RUB"><xbrli:measure>iso4217:RUB</xbrli:measure></xbrli:unit>)";
  for (int i = 1; i <= kDebtors; ++i) {
    const std::string id = "D" + std::to_string(i);
    xml += "<xbrli:context id=\"" + id +
           R"("><xbrli:entity><xbrli:identifier scheme="http://www.cbr.ru">)" + kOgrn +
           R"(</xbrli:identifier></xbrli:entity><xbrli:period><xbrli:instant>2024-12-31</xbrli:instant>)"
           R"(</xbrli:period><xbrli:scenario><xbrldi:typedMember dimension="dem:CounterpartyAxis">)"
           R"(<dem:CounterpartyName>Дебитор )" + std::to_string(i) +
           "</dem:CounterpartyName></xbrldi:typedMember></xbrli:scenario></xbrli:context>";
    xml += "<dem:CounterpartyTaxId contextRef=\"" + id + "\">" + std::to_string(7700000000LL + i) +
           "</dem:CounterpartyTaxId>";
    xml += "<dem:ReceivableAmount contextRef=\"" + id + "\" unitRef=\"RUB\" decimals=\"0\">" +
           std::to_string(i * 10) + "</dem:ReceivableAmount>";
    xml += "<dem:ReceivableDueDate contextRef=\"" + id + "\">2025-0" + std::to_string(1 + i % 9) +
           "-15</dem:ReceivableDueDate>";
  }
  return xml + "</xbrli:xbrl>";
}

// The program's objects on the demo configuration in a scratch home, the
// runtime library beside a scratch program file, the task and its file.
class TEnvironment {
 public:
  TEnvironment() {
    char folder[] = "/tmp/tarq-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) Fail("no scratch folder");
    root_ = folder;
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/share").c_str(), 1);
    fs::create_directories(root_ + "/program");
    fs::copy_file(TARQ_RUNTIME_LIBRARY, root_ + "/program/tarqXBRLRuntime.so");
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    InstallHiddenReportParts();
    TProgramOptions options;
    options.UnpackPayload = false;
    options.Runtime.Structure.Arguments = {TARQ_DEMO_FOLDER};
    options.Runtime.Structure.PayloadFolder = "";
    options.Runtime.Structure.CurrentFolder = root_;
    options.Runtime.Structure.ProgramFile = root_ + "/program/tarqReports";
    options.Runtime.Runtime.ProgramFile = root_ + "/program/tarqReports";
    options.Runtime.Runtime.PayloadFolder = "";
    modules_ = std::make_unique<TProgramModules>(options);
    if (!modules_->RuntimeError().empty()) Fail(modules_->RuntimeError());
    xml_ = DebtorsXml();
    source_ = root_ + "/debtors.xbrl";
    std::ofstream(source_, std::ios::binary) << xml_;
    const std::string settings = "<settings dataPath=\"" + root_ + "/xbrl-reps\" ogrn=\"" + kOgrn +
                                 "\" period=\"2024-12-31\"/>";
    task_ = root_ + "/import.task";
    std::ofstream(task_) << "<tarqXBRLReportTaskFile>" << settings
                         << "<importXBRL source=\"debtors.xbrl\" mode=\"clear\"><model id=\"RCV\"/>"
                            "</importXBRL></tarqXBRLReportTaskFile>";
    // Connected once before timing; the task's settings then change nothing.
    const std::string connect = root_ + "/connect.task";
    std::ofstream(connect) << "<tarqXBRLReportTaskFile>" << settings << "</tarqXBRLReportTaskFile>";
    if (RunBatchTask(connect) != 0) Fail("the settings failed");
  }
  ~TEnvironment() {
    FreeTransferOptions();
    modules_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const std::string& Task() const { return task_; }
  const std::string& Xml() const { return xml_; }

  size_t StoredFacts() {
    TInstance instance;
    Proxy()->GetXbrl("RCV", instance, 0, nullptr);
    return static_cast<size_t>(instance.FactCount());
  }

 private:
  std::string root_;
  std::unique_ptr<TProgramModules> modules_;
  std::string xml_;
  std::string source_;
  std::string task_;
};

TEnvironment& Environment() {
  static TEnvironment environment;
  return environment;
}

void BM_BatchImportTask(benchmark::State& state) {
  TEnvironment& environment = Environment();
  for (auto _ : state) {
    if (RunBatchTask(environment.Task()) != 0) state.SkipWithError("the task failed");
  }
  if (environment.StoredFacts() != 3u * kDebtors) state.SkipWithError("the facts were not all stored");
}
BENCHMARK(BM_BatchImportTask)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_RuntimePutXbrl(benchmark::State& state) {
  TEnvironment& environment = Environment();
  TProxy& facade = *Proxy();
  const std::string place = Structure().GetDataFileName();
  for (auto _ : state) {
    TMemoryStream stream;
    stream.WriteBuffer(environment.Xml().data(), static_cast<int64_t>(environment.Xml().size()));
    stream.SetPosition(0);
    if (!facade.Server().PutXbrl("", stream, nullptr, place)) state.SkipWithError("the runtime refused");
  }
}
BENCHMARK(BM_RuntimePutXbrl)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
}  // namespace tarq

int main(int argc, char** argv) {
  // The task's lines go to the console; the benchmark's table follows them.
  return tarq::RunBenchmarksWithSummary(argc, argv, [](const tarq::TTimesReporter& times) {
    tarq::PrintRatio(times, "batch import / runtime's own save", "BM_BatchImportTask",
                     "BM_RuntimePutXbrl", 0);
  });
}
