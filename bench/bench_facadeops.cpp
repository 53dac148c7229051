// A report's facts through the runtime façade and back: 100,000 facts saved
// in blocks of 100 grid rows (each block an instance written as instance
// XML, PUT_MODEL_FACTS after the façade's GET_MODEL_ID), then loaded back
// with ^GET_XBRL into an instance; once with the runtime in this process and
// once through the lock server on loopback. The baseline is the runtime's
// own path measured in the same run: the same commands through process2 with
// the block documents already written and the answer left unread.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/demoform.h"
#include "bench/timesreporter.h"
#include "core/folders.h"
#include "core/instance.h"
#include "core/virtfilesystem.h"
#include "platform/stringlist.h"
#include "platform/xmlpush.h"
#include "runtime/facade.h"
#include "runtime/runtimelib.h"
#include "runtime/structure.h"
#include "tests/xbrlruntime/programprocess.h"
#include "tests/xbrlruntime/runtimeharness.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;

using bench::FormXml;
using bench::kColumns;
using bench::kConcepts;
using bench::kRows;
using bench::kRowsPerBlock;

constexpr char kModel[] = "F1";

// The rows of one block as instance XML: a context per row (a counterparty
// and a kind), five amounts in it.
std::string BlockXml(int first) {
  std::string xml =
      R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" )"
      R"(xmlns:xbrldi="http://xbrl.org/2006/xbrldi" xmlns:iso4217="http://www.xbrl.org/2003/iso4217" )"
      R"(xmlns:dem="http://www.tarq.example/xbrl/demo">)"
      R"(<xbrli:unit id="RUB"><xbrli:measure>iso4217:RUB</xbrli:measure></xbrli:unit>)";
  for (int row = first; row < first + kRowsPerBlock; ++row) {
    const std::string id = "R" + std::to_string(row);
    xml += "<xbrli:context id=\"" + id +
           R"("><xbrli:entity><xbrli:identifier scheme="http://www.cbr.ru">1027700000001)"
           R"(</xbrli:identifier></xbrli:entity><xbrli:period><xbrli:startDate>2024-01-01)"
           R"(</xbrli:startDate><xbrli:endDate>2024-12-31</xbrli:endDate></xbrli:period>)"
           R"(<xbrli:scenario><xbrldi:explicitMember dimension="dem:CounterpartyAxis">dem:P)" +
           std::to_string(row) +
           R"(</xbrldi:explicitMember><xbrldi:explicitMember dimension="dem:KindAxis">dem:K)" +
           std::to_string(row % 10) + "</xbrldi:explicitMember></xbrli:scenario></xbrli:context>";
    for (int c = 0; c < kColumns; ++c)
      xml += std::string("<") + kConcepts[c] + " contextRef=\"" + id +
             R"(" unitRef="RUB" decimals="2" _addInfo="F1:)" + std::to_string(row) + ":" +
             std::to_string(c) + "\">" + std::to_string(row * 10 + c) + ".00</" + kConcepts[c] + ">";
  }
  return xml + "</xbrli:xbrl>";
}

void WriteText(const std::string& file, const std::string& text) {
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  stream.SaveToFile(file);
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// What every benchmark shares: a configuration with the form, the blocks as
// documents and as the instances a report window would hold, the runtime
// loaded the way the program loads it, and the lock server.
struct TFixture {
  TFixture() {
    char pattern[] = "/tmp/tarq-bench-facadeops-XXXXXX";
    Folder = ::mkdtemp(pattern);
    const std::string conf = Folder + "/conf";
    ForceDirs(conf + "/forms");
    WriteText(conf + "/structure.xml",
              R"(<?xml version="1.0" encoding="UTF-8"?><root><prefix>bench</prefix>)"
              R"(<kind>demo</kind><history><version id="1.0"/></history><periods>)"
              R"(<period caption="2024"><var name="period" value="31.12.2024"/></period></periods>)"
              R"(<set id="1"><menu><form key="F1" xmlm="forms/f1.xmlm" caption="F1"/></menu></set>)"
              R"(</root>)");
    WriteText(conf + "/forms/f1.xmlm", FormXml());
    for (int first = 0; first < kRows; first += kRowsPerBlock) {
      Documents.push_back(std::make_unique<TMemoryStream>());
      const std::string xml = BlockXml(first);
      Documents.back()->WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
      Instances.push_back(std::make_unique<TInstance>());
      Documents.back()->SetPosition(0);
      Instances.back()->LoadFromStream(*Documents.back(), 0);
    }

    TStructureOptions options;
    options.Arguments = {conf};
    options.PayloadFolder = "";
    options.CurrentFolder = Folder;
    options.ProgramFile = Folder + "/tarqReports";
    Configuration = std::make_unique<TStructure>(options);
    TStructureHooks hooks;
    hooks.Pause = [](int) {};
    Configuration->SetHooks(hooks);
    Configuration->SetOgrn("1027700000001");
    Configuration->SetPeriodCaption("2024");

    // The library the harness loads, taken from its own folder as the
    // program takes it from its folder: one copy in the process.
    TRuntimeLoadOptions load;
    load.ProgramFile = fs::path(TARQ_RUNTIME_LIBRARY).parent_path().string() + "/tarqReports";
    load.PayloadFolder = "";
    if (const std::string error = LoadRuntime(load); !error.empty()) Fail(error);

    ForceDirs(Folder + "/server");
    test::TProgramOptions server;
    server.Args = {"--root", Folder + "/server", "--port", "0"};
    server.ErrorFile = Folder + "/server.err";
    LockServer = std::make_unique<test::TProgramProcess>(TARQ_LOCK_SERVER, server);
    if (!LockServer->WaitForError(" port ", std::chrono::seconds(10))) Fail(LockServer->ErrorText());
    const std::string text = LockServer->ErrorText();
    const size_t at = text.find(" port ") + 6;
    std::from_chars(text.data() + at, text.data() + text.size(), Port);
  }
  ~TFixture() {
    LockServer.reset();
    Configuration.reset();
    UnloadRuntime();
    fs::remove_all(Folder);
  }

  // A data root of its own for each pass.
  std::string NewLocalRoot() { return Folder + "/data" + std::to_string(++roots); }
  std::string NewServerRoot() {
    return "\\\\\\127.0.0.1:" + std::to_string(Port) + "\\data" + std::to_string(++roots);
  }

  std::string Folder;
  std::vector<std::unique_ptr<TMemoryStream>> Documents;
  std::vector<std::unique_ptr<TInstance>> Instances;
  std::unique_ptr<TStructure> Configuration;
  std::unique_ptr<test::TProgramProcess> LockServer;
  uint16_t Port = 0;
  int roots = 0;
};

// Made by the first benchmark, freed before the program ends (the runtime
// library is unloaded then).
std::unique_ptr<TFixture> fixture;

TFixture& Fixture() {
  if (fixture == nullptr) fixture = std::make_unique<TFixture>();
  return *fixture;
}

// The save and the load as the report window makes them, through the façade.
void RoundTripThroughFacade(TProxy& facade) {
  TFixture& f = Fixture();
  const int32_t token = facade.DeleteModelFacts(kModel, nullptr, false);
  if (token == 0) Fail("no save token");
  for (size_t b = 0; b < f.Instances.size(); ++b)
    if (!facade.PutModelFacts(kModel, *f.Instances[b], b + 1 == f.Instances.size(), token))
      Fail("a block was refused");
  TInstance loaded;
  if (!facade.GetXbrl(kModel, loaded, 0, nullptr) || loaded.FactCount() != kRows * kColumns)
    Fail("the facts did not come back: " + std::to_string(loaded.FactCount()));
}

void RunThroughFacade(benchmark::State& state, bool lockServer) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.Configuration->SetDataPath(lockServer ? f.NewServerRoot() : f.NewLocalRoot());
    auto facade = std::make_unique<TProxy>(*f.Configuration, false);
    state.ResumeTiming();
    RoundTripThroughFacade(*facade);
    state.PauseTiming();
    facade.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

void BM_FacadeInProcess(benchmark::State& state) { RunThroughFacade(state, false); }
void BM_FacadeLockServer(benchmark::State& state) { RunThroughFacade(state, true); }

// The same commands straight into process2: the documents ready, the model
// uploaded beforehand, the answer's bytes left as they come.
void BM_RuntimeBaseline(benchmark::State& state) {
  TFixture& f = Fixture();
  const std::string form = FormXml();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string place = f.NewLocalRoot() + "/1027700000001/31.12.2024/demo/data.xbrldb";
    {
      test::TCall upload("PUT_MODEL_STREAM", place);
      upload.Args().WriteString(kModel);
      upload.Args().WriteString("1.0");
      TStringList variables;
      variables.Add("refPeriodEnd=2024-12-31");
      upload.Args().WriteStrings(&variables);
      TMemoryStream xml;
      xml.WriteBuffer(form.data(), static_cast<int64_t>(form.size()));
      upload.Args().WriteStream(xml);
      if (const std::string error = upload.Run()->Error; !error.empty()) Fail(error);
    }
    state.ResumeTiming();
    test::TCall begin("DELETE_MODEL_FACTS", place);
    begin.Args().WriteString(kModel);
    begin.Args().WriteStrings(nullptr);
    begin.Args().WriteBoolean(false);
    const int32_t token = begin.Run()->Reader().ReadInteger();
    for (size_t b = 0; b < f.Documents.size(); ++b) {
      test::TCall ensure("GET_MODEL_ID", place);
      ensure.Args().WriteString(kModel);
      ensure.Args().WriteString("1.0");
      if (ensure.Run()->Reader().ReadString().empty()) Fail("the model is unknown");
      test::TCall put("PUT_MODEL_FACTS", place);
      put.Args().WriteString(kModel);
      put.Args().WriteStream(*f.Documents[b]);
      put.Args().WriteInteger(token);
      put.Args().WriteBoolean(b + 1 == f.Documents.size());
      if (const std::string error = put.Run()->Error; !error.empty()) Fail(error);
    }
    test::TCall load("^GET_XBRL", place);
    load.Args().WriteString(kModel);
    load.Args().WriteStrings(nullptr);
    auto answer = load.Run();
    if (!answer->Error.empty()) Fail(answer->Error);
    benchmark::DoNotOptimize(answer->Body.Size());
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

BENCHMARK(BM_RuntimeBaseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FacadeInProcess)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FacadeLockServer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace tarq

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tarq::InitXml();
  tarq::CreateVirtFileSystem();
  tarq::TTimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  tarq::fixture.reset();
  std::printf("\n");
  tarq::PrintRatio(reporter, "round trip through the façade, in process / runtime",
                   "BM_FacadeInProcess", "BM_RuntimeBaseline", 0);
  tarq::PrintRatio(reporter, "round trip through the façade, lock server / runtime",
                   "BM_FacadeLockServer", "BM_RuntimeBaseline", 0);
  benchmark::Shutdown();
  return 0;
}
