// The XBRL runtime's fact path, loaded with dlopen and driven through
// process2 as the system drives it, against bare SQLite work on the same rows.
//
// 100,000 facts with two dimensions: 20,000 grid rows (one counterparty and
// one kind each) of five amounts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/demoform.h"
#include "bench/timesreporter.h"
#include "core/instance.h"
#include "platform/stringlist.h"
#include "tests/xbrlruntime/runtimeharness.h"
#include "xbrlruntime/core/factset.h"
#include "xbrlruntime/core/instancexml.h"
#include "xbrlruntime/core/placedb.h"
#include "xbrlruntime/core/sqlitedb.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;
using test::TCall;

using bench::FormXml;
using bench::kColumns;
using bench::kConcepts;
using bench::kRows;
using bench::kRowsPerBlock;

// Both Block and BM_SaveBaselineSqlite use RowContext, so both saves write the same contexts. The
// counterparty member is unique per row, while the kind member repeats every ten rows: row 23
// gives P23 and K3. ModelIndexes counts from one, so row 0 maps to 1.
TStoreContext RowContext(int row) {
  TStoreContext context;
  context.Entity = "http://www.cbr.ru#1027700000001";
  context.Period.StartDate = EncodeDate(2024, 1, 1);
  context.Period.EndDate = EncodeDate(2024, 12, 31);
  context.Scenario.push_back({"dem:CounterpartyAxis", "dem:P" + std::to_string(row), ""});
  context.Scenario.push_back({"dem:KindAxis", "dem:K" + std::to_string(row % 10), ""});
  context.ModelIndexes["F1"] = row + 1;
  return context;
}

// The rows of one block as the client's fresh instance of that block.
TFactSet Block(int first) {
  // Each row becomes one context with kColumns facts. The value is row * 10 + c with ".00", so row
  // 7, column 2 gives "72.00" with model key "F1:7:2". The "RUB" unit the facts name is declared
  // in Units.
  TFactSet block;
  block.Namespaces["dem"] = "http://www.tarq.example/xbrl/demo";
  block.Units["RUB"] = "iso4217:RUB";
  for (int row = first; row < first + kRowsPerBlock; ++row) {
    // AddContext returns the context's index, and the row's facts refer to it.
    const size_t context = block.AddContext(RowContext(row));
    for (int c = 0; c < kColumns; ++c)
      block.Facts.push_back({context, kConcepts[c], std::to_string(row * 10 + c) + ".00", "RUB",
                             "2", "F1:" + std::to_string(row) + ":" + std::to_string(c), 0});
  }
  return block;
}

// What the benchmarks share: the blocks as the client sends them, a folder.
struct TFixture {
  // mkdtemp makes a unique folder. The blocks are written as instance documents once, so the timed
  // saves send ready-made streams and never time the XML writing.
  TFixture() {
    char pattern[] = "/tmp/tarq-bench-xbrlruntime-XXXXXX";
    Folder = ::mkdtemp(pattern);
    for (int first = 0; first < kRows; first += kRowsPerBlock) {
      Blocks.push_back(std::make_unique<TMemoryStream>());
      WriteInstanceDocument(Block(first), *Blocks.back());
    }
  }
  // This runs at static destruction and removes every place made under Folder.
  ~TFixture() { fs::remove_all(Folder); }

  // The counter gives each call its own subfolder, so each save starts on a data file of its own.
  // The first call returns Folder + "/1/31.12.2024/demo/data.xbrldb".
  std::string NewPlace() {
    return Folder + "/" + std::to_string(++places) + "/31.12.2024/demo/data.xbrldb";
  }

  std::string Folder;
  std::vector<std::unique_ptr<TMemoryStream>> Blocks;
  int places = 0;
};

// The fixture is built when first used and destroyed when the program exits.
TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// The model is uploaded under name "F1" and version "1.0", with one variable and the form XML as a
// stream. Any error aborts the run, so no save ever runs on a place that lacks the model.
void UploadModel(const std::string& place) {
  TCall call("PUT_MODEL_STREAM", place);
  call.Args().WriteString("F1");
  call.Args().WriteString("1.0");
  TStringList variables;
  variables.Add("refPeriodEnd=2024-12-31");
  call.Args().WriteStrings(&variables);
  TMemoryStream xml;
  const std::string text = FormXml();
  xml.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  call.Args().WriteStream(xml);
  if (!call.Run()->Error.empty()) std::abort();
}

// The client's save: DELETE_MODEL_FACTS, then per block GET_MODEL_ID (its
// EnsureModel) and PUT_MODEL_FACTS, the last one flagged.
void SaveThroughRuntime(const std::string& place) {
  TCall begin("DELETE_MODEL_FACTS", place);
  begin.Args().WriteString("F1");
  begin.Args().WriteStrings(nullptr);
  begin.Args().WriteBoolean(false);
  // DELETE_MODEL_FACTS returns an integer token, and every PUT_MODEL_FACTS of this save passes it
  // back.
  const int32_t token = begin.Run()->Reader().ReadInteger();
  auto& blocks = Fixture().Blocks;
  for (size_t b = 0; b < blocks.size(); ++b) {
    TCall ensure("GET_MODEL_ID", place);
    ensure.Args().WriteString("F1");
    ensure.Args().WriteString("1.0");
    // An empty model id aborts before the block is sent.
    if (ensure.Run()->Reader().ReadString().empty()) std::abort();
    TCall put("PUT_MODEL_FACTS", place);
    put.Args().WriteString("F1");
    put.Args().WriteStream(*blocks[b]);
    put.Args().WriteInteger(token);
    // Only the last block is flagged; with four blocks, that is the one at b = 3.
    put.Args().WriteBoolean(b + 1 == blocks.size());
    if (const std::string error = put.Run()->Error; !error.empty()) {
      // The runtime's error text is printed before aborting, so a failed run shows why it failed.
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
  }
}

void BM_SaveThroughRuntime(benchmark::State& state) {
  for (auto _ : state) {
    // Making the place and uploading the model happen with timing paused, so only the save itself
    // is timed, on a new place each iteration.
    state.PauseTiming();
    const std::string place = Fixture().NewPlace();
    UploadModel(place);
    state.ResumeTiming();
    SaveThroughRuntime(place);
  }
  // Items are facts: kRows * kColumns per iteration.
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

// The same rows straight into a data file of the same schema: one
// transaction, prepared statements, no lookups.
void BM_SaveBaselineSqlite(benchmark::State& state) {
  std::vector<TStoreContext> contexts;
  // Contexts are built before the loop and are not timed.
  for (int row = 0; row < kRows; ++row) contexts.push_back(RowContext(row));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string place = Fixture().NewPlace();
    std::unique_ptr<TSqlDatabase> db = OpenPlaceForWriting(place);
    state.ResumeTiming();
    // All inserts share one transaction. The statements are prepared once per place and Reset
    // before each new Bind.
    TSqlTransaction transaction(*db);
    TSqlStatement context(*db, "INSERT INTO contexts(signature, entity, start_date, end_date) "
                               "VALUES (?, ?, ?, ?)");
    TSqlStatement dimension(*db, "INSERT INTO context_dims(context_id, part, dimension, member) "
                                 "VALUES (?, 'scenario', ?, ?)");
    TSqlStatement fact(*db, "INSERT INTO facts(context_id, concept, value, unit_id, decimals, "
                            "model_key, changed) VALUES (?, ?, ?, 'RUB', '2', ?, 0)");
    // The unit row goes in once per place, before any fact that names 'RUB'.
    db->Exec("INSERT INTO units(id, measure) VALUES ('RUB', 'iso4217:RUB')");
    for (int row = 0; row < kRows; ++row) {
      const TStoreContext& item = contexts[static_cast<size_t>(row)];
      context.Reset();
      // The dates are bound as literal text matching the EncodeDate values set in RowContext.
      context.Bind(1, item.Signature()).Bind(2, item.Entity).Bind(3, "2024-01-01");
      context.Bind(4, "2024-12-31").Run();
      // This must be read right after the context insert, before any other insert changes it. It
      // becomes the context_id of the row's two dimensions and its kColumns facts.
      const int64_t id = db->LastInsertRowId();
      for (const TStoreDimension& d : item.Scenario) {
        dimension.Reset();
        dimension.Bind(1, id).Bind(2, d.Dimension).Bind(3, d.Member).Run();
      }
      for (int c = 0; c < kColumns; ++c) {
        fact.Reset();
        fact.Bind(1, id).Bind(2, kConcepts[c]).Bind(3, std::to_string(row * 10 + c) + ".00");
        fact.Bind(4, "F1:" + std::to_string(row) + ":" + std::to_string(c)).Run();
      }
    }
    // The commit is the last timed step of the iteration.
    transaction.Commit();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

// A place holding the saved rows, made once.
const std::string& SavedPlace() {
  // The place is saved once, through the same runtime save, so both load benchmarks read the same
  // rows. The first call comes before their loops and is not timed.
  static const std::string place = [] {
    std::string p = Fixture().NewPlace();
    UploadModel(p);
    SaveThroughRuntime(p);
    return p;
  }();
  return place;
}

// ^GET_XBRL through process2: the runtime's whole answer, packed as it
// travels.
void BM_LoadThroughRuntime(benchmark::State& state) {
  const std::string& place = SavedPlace();
  for (auto _ : state) {
    TMemoryStream request;
    {
      // The request is built on every iteration: place, model "F1" and a null string list, written
      // plain and then packed into request.
      TMemoryStream plain;
      TtarqWriter writer(plain);
      writer.WriteString(place);
      writer.WriteString("F1");
      writer.WriteStrings(nullptr);
      test::PackBody(plain, request);
    }
    // The position goes back to 0 so Process2 reads the packed request from its start.
    request.SetPosition(0);
    TMemoryStream answer;
    test::TTestStream in(request);
    test::TTestStream out(answer);
    bool failed = false;
    test::Runtime().Process2("^GET_XBRL", in.Get(), out.Get(), 0, "c:\\xbrl-reps", "", 15,
                             [](const char*, void* user) { *static_cast<bool*>(user) = true; },
                             &failed);
    if (failed) std::abort();
    benchmark::DoNotOptimize(answer.Size());
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

// One SELECT of the same rows, an instance filled from it and our instance
// writer.
void BM_LoadBaselineSelectAndWriter(benchmark::State& state) {
  const std::string& place = SavedPlace();
  for (auto _ : state) {
    std::unique_ptr<TSqlDatabase> db = OpenPlaceForReading(place);
    // The two inner joins on dimension name give one row per fact with both members. ORDER BY c.id
    // keeps each context's facts together, and the loop below relies on that to add each context
    // only once.
    TSqlStatement select(*db,
                         "SELECT c.id, c.entity, c.start_date, c.end_date, "
                         "d1.member, d2.member, f.concept, f.value, f.unit_id, f.decimals, "
                         "f.model_key FROM facts f JOIN contexts c ON c.id = f.context_id "
                         "JOIN context_dims d1 ON d1.context_id = c.id AND "
                         "d1.dimension = 'dem:CounterpartyAxis' "
                         "JOIN context_dims d2 ON d2.context_id = c.id AND "
                         "d2.dimension = 'dem:KindAxis' ORDER BY c.id");
    TInstance instance;
    {
      // The load object lives only inside this block, so it is gone before the instance is saved.
      TInstance::TBaseLoad load(instance);
      instance.AddNamespace("dem", "http://www.tarq.example/xbrl/demo");
      instance.AddUnit("RUB", "iso4217:RUB");
      int64_t last = 0;
      std::string id;
      while (select.Step()) {
        // last starts at 0, so the first row opens a context as long as context ids are nonzero.
        // After that, a new context is opened only when the id changes.
        if (select.Int(0) != last) {
          last = select.Int(0);
          TPeriod period;
          period.StartDate = EncodeDate(2024, 1, 1);
          period.EndDate = EncodeDate(2024, 12, 31);
          TDimensions scenario;
          scenario.AddDimension("dem:CounterpartyAxis")->SetMember(select.Text(4));
          scenario.AddDimension("dem:KindAxis")->SetMember(select.Text(5));
          TDimensions segment;
          // The context id is "C" plus the row id, so row id 5 gives "C5". Facts reuse it until
          // the id changes.
          id = "C" + std::to_string(last);
          instance.FindOrAddContext(select.Text(1), period, nullptr, id, &segment, &scenario);
        }
        TFact* fact = instance.AddBaseFact(id, select.Text(6));
        fact->SetValue(select.Text(7));
        fact->SetUnitRef(select.Text(8));
        fact->SetDecimals(select.Text(9));
        fact->ModelKey = select.Text(10);
      }
    }
    TMemoryStream xml;
    TReadVersion version(instance);
    instance.SaveToStream(version.Number(), xml, nullptr, "", false, true, "");
    benchmark::DoNotOptimize(xml.Size());
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

// Each benchmark keeps the fastest of its repetitions (see timesreporter.h).
BENCHMARK(BM_SaveThroughRuntime)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime();
// Each of the five repetitions inserts into a fresh place, so this benchmark, like the runtime
// save, leaves five places in the folder until exit.
BENCHMARK(BM_SaveBaselineSqlite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime();
BENCHMARK(BM_LoadThroughRuntime)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime();
BENCHMARK(BM_LoadBaselineSelectAndWriter)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime();

// Each ratio puts the path through process2 over its direct SQLite baseline, first for saving and
// then for loading.
void PrintRatios(const TTimesReporter& times) {
  std::printf("\n");
  PrintRatio(times, "save through process2 / SQLite inserts", "BM_SaveThroughRuntime",
             "BM_SaveBaselineSqlite", 3);
  PrintRatio(times, "^GET_XBRL / SELECT + instance writer", "BM_LoadThroughRuntime",
             "BM_LoadBaselineSelectAndWriter", 2);
}

}  // namespace
}  // namespace tarq

int main(int argc, char** argv) {
  // PrintRatios is handed to RunBenchmarksWithSummary as the summary callback.
  return tarq::RunBenchmarksWithSummary(argc, argv, tarq::PrintRatios);
}
