// Calculations and validations: the commands that start them as jobs, poll
// them and cancel them, and the structure check of a place. The request is
// read and checked at once, so that a malformed one fails the starting
// command; the work runs on the job's thread over a snapshot of the place,
// so that saves go on meanwhile.
#include <memory>

#include "core/calcitems.h"
#include "core/instance.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "xbrlruntime/core/commands.h"
#include "xbrlruntime/core/eventlog.h"
#include "xbrlruntime/core/factstore.h"
#include "xbrlruntime/core/librarycache.h"
#include "xbrlruntime/core/runtimecore.h"
#include "xbrlruntime/core/runtimejobs.h"
#include "xbrlruntime/core/sqlitedb.h"
#include "xbrlruntime/core/structurecheck.h"

namespace tarq {

namespace {

// Firings shown per formula when checking users' own formulas, which come
// without a limit of their own.
constexpr int kFormulaFiringsShown = 5;

std::string Text(TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

std::shared_ptr<TCalculateItems> ReadItems(TCommand& c) {
  TMemoryStream stream;
  c.In.ReadStream(stream);
  stream.SetPosition(0);
  auto items = std::make_shared<TCalculateItems>();
  items->LoadFromStream(stream);
  return items;
}

// Everything the place holds, as one consistent state.
TFactSet Snapshot(TRuntimeCore& core, const std::string& place) {
  TPlaceConnection db = core.Connections().OpenForReading(place);
  if (db == nullptr) return {};
  TSqlSnapshot snapshot(*db);
  return LoadAllFacts(*db);
}

void LogWarnings(TRuntimeCore& core, const std::string& place,
                 const std::vector<std::string>& warnings) {
  if (warnings.empty()) return;
  try {
    if (TPlaceConnection db = core.Connections().OpenForReading(place))
      for (const std::string& warning : warnings) AddLogEntry(*db, kLogWarning, "Пересчет: " + warning);
  } catch (...) {
    // The calculation's result matters more than its log lines.
  }
}

[[noreturn]] void UnknownJob(const char* what, int32_t id) {
  throw Exception(std::string(what) + " " + std::to_string(id) +
                  " не найдено: оно завершено ранее или XBRL-библиотека перезапущена");
}

// ---- Calculation ---------------------------------------------------------------

void StartCalculation(TCommand& c, bool withSynonyms) {
  const std::string model = c.In.ReadString();
  std::shared_ptr<TCalculateItems> items = ReadItems(c);
  TMemoryStream xml;
  c.In.ReadStream(xml);
  const int32_t option = c.In.ReadInteger();
  auto synonyms = std::make_shared<TSynonyms>();
  if (withSynonyms) {
    TMemoryStream extra;
    c.In.ReadStream(extra);
    *synonyms = ReadSynonyms(Text(extra));
  }
  auto page = std::make_shared<TInstance>();
  if (xml.Size() > 0) {
    xml.SetPosition(0);
    page->LoadFromStream(xml, 0);
  }
  auto setup = std::make_shared<TCalculationSetup>();
  setup->Iterations = IterationsOf(option);
  if (withSynonyms) setup->Synonyms = synonyms.get();
  if (auto db = c.OpenForReading()) {
    setup->Library = LoadPlaceLibrary(*db, c.Core.Libraries(), "");
    TSqlStatement cells(*db, "SELECT concept, coalesce(unit, ''), coalesce(decimals, '') "
                             "FROM model_cells WHERE model = ? ORDER BY unit IS NULL OR unit = ''");
    cells.Bind(1, model);
    while (cells.Step()) setup->CellFormats.emplace(cells.Text(0), std::pair{cells.Text(1), cells.Text(2)});
    TSqlStatement units(*db, "SELECT id, measure FROM units");
    while (units.Step()) setup->Units.emplace(units.Text(0), units.Text(1));
  }
  TRuntimeCore& core = c.Core;
  const std::string place = c.Place;
  auto job = std::make_shared<TCalculationJob>(
      [&core, place, items, page, setup, synonyms](TCalculationObserver& observer) {
        LogWarnings(core, place, Calculate(*page, *items, *setup, observer));
        TMemoryStream result;
        TReadVersion version(*page);
        page->SaveToStream(version.Number(), result, nullptr, "", false, true, "");
        return Text(result);
      });
  c.Out.WriteInteger(c.Core.Jobs().Start(job));
}

void Calculate2(TCommand& c) { StartCalculation(c, false); }
void Calculate3(TCommand& c) { StartCalculation(c, true); }

// The result is delivered once; the job is then forgotten, as it is when it
// failed (after its error was answered).
void GetCalcProgress(TCommand& c) {
  const int32_t id = c.In.ReadInteger();
  auto job = std::dynamic_pointer_cast<TCalculationJob>(c.Core.Jobs().Find(id));
  if (job == nullptr) UnknownJob("Задание пересчета", id);
  TCalculationJob::TState state = job->State();
  if (state.Finished) c.Core.Jobs().Forget(id);
  if (!state.Error.empty()) throw Exception(state.Error);
  c.Out.WriteInteger(state.Done);
  c.Out.WriteInteger(state.Total);
  c.Out.WriteString(state.Text);
  TMemoryStream result;
  result.WriteBuffer(state.Result.data(), static_cast<int64_t>(state.Result.size()));
  c.Out.WriteStream(result);
}

// ---- Validation -----------------------------------------------------------------

std::shared_ptr<TTestsJob> FindTests(TCommand& c, int32_t id, TTestsJob::TKind kind) {
  auto job = std::dynamic_pointer_cast<TTestsJob>(c.Core.Jobs().Find(id));
  return job != nullptr && job->Kind() == kind ? job : nullptr;
}

// Selection, violations limit, time limit, library name. A place without
// that library (the scratch place of an outside file) is checked against
// the one this process read last under the name.
void RunTests(TCommand& c) {
  const std::string selection = c.In.ReadString();
  const int32_t violations = c.In.ReadInteger();
  const int32_t seconds = c.In.ReadInteger();
  const std::string name = c.In.ReadString();
  std::shared_ptr<const TLibrary> library;
  if (auto db = c.OpenForReading()) library = LoadPlaceLibrary(*db, c.Core.Libraries(), name);
  if (library == nullptr) library = c.Core.Libraries().Find(name);
  std::vector<std::string> problems;
  if (library == nullptr) {
    problems.push_back("Библиотека таксономии " + name + " не загружена в XBRL-библиотеку");
    library = TLibrary::Parse("");
  } else {
    problems = library->Problems();
  }
  TRuntimeCore& core = c.Core;
  const std::string place = c.Place;
  auto job = std::make_shared<TTestsJob>(
      TTestsJob::TKind::Assertions,
      [&core, place, library, problems, selection, violations, seconds](
          const TRecordSink& sink, const std::atomic<bool>& stop) {
        TFactSet facts = Snapshot(core, place);
        TValidationLimits limits;
        limits.Violations = violations;
        limits.Seconds = seconds;
        limits.Stop = &stop;
        RunAssertionTests(facts, *library, problems, selection, limits, sink);
      });
  c.Out.WriteInteger(c.Core.Jobs().Start(job));
}

void StartFormulaTests(TCommand& c, bool withSynonyms) {
  std::shared_ptr<TCalculateItems> items = ReadItems(c);
  auto synonyms = std::make_shared<TSynonyms>();
  if (withSynonyms) {
    TMemoryStream extra;
    c.In.ReadStream(extra);
    *synonyms = ReadSynonyms(Text(extra));
  }
  TRuntimeCore& core = c.Core;
  const std::string place = c.Place;
  auto job = std::make_shared<TTestsJob>(
      TTestsJob::TKind::Formulas,
      [&core, place, items, synonyms, withSynonyms](const TRecordSink& sink,
                                                    const std::atomic<bool>& stop) {
        TFactSet facts = Snapshot(core, place);
        TValidationLimits limits;
        limits.Violations = kFormulaFiringsShown;
        limits.Stop = &stop;
        RunFormulaTests(facts, *items, withSynonyms ? synonyms.get() : nullptr, limits, sink);
      });
  c.Out.WriteInteger(c.Core.Jobs().Start(job));
}

void RunCalcTests(TCommand& c) { StartFormulaTests(c, false); }
void RunCalcTests2(TCommand& c) { StartFormulaTests(c, true); }

// An unknown job is an error: the client would otherwise poll for ever.
void TakeProgress(TCommand& c, TTestsJob::TKind kind) {
  const int32_t id = c.In.ReadInteger();
  std::shared_ptr<TTestsJob> job = FindTests(c, id, kind);
  if (job == nullptr) UnknownJob("Задание проверки", id);
  TStringList records;
  for (const std::string& record : job->Take()) records.Add(ClientText(record, c.Settings));
  c.Out.WriteStrings(&records);
}

// The client cancels on a stop and again at the end, maybe twice: a job
// that has not ended finishes its records (the client reads them to the
// empty line); one whose records were all fetched is forgotten; an unknown
// one is no error.
void Cancel(TCommand& c, TTestsJob::TKind kind) {
  const int32_t id = c.In.ReadInteger();
  std::shared_ptr<TTestsJob> job = FindTests(c, id, kind);
  if (job == nullptr) return;
  if (job->Delivered())
    c.Core.Jobs().Forget(id);
  else
    job->Stop = true;
}

void GetTestsProgress(TCommand& c) { TakeProgress(c, TTestsJob::TKind::Assertions); }
void GetCalcTestsProgress(TCommand& c) { TakeProgress(c, TTestsJob::TKind::Formulas); }
void CancelTests(TCommand& c) { Cancel(c, TTestsJob::TKind::Assertions); }
void CancelCalcTests(TCommand& c) { Cancel(c, TTestsJob::TKind::Formulas); }

// The structure check alone, at once: empty when the place is sound (or has
// no data yet).
void Validate(TCommand& c) {
  TStringList problems;
  if (auto db = c.OpenForReading()) {
    std::shared_ptr<const TLibrary> library = LoadPlaceLibrary(*db, c.Core.Libraries(), "");
    TFactSet facts;
    {
      TSqlSnapshot snapshot(*db);
      facts = LoadAllFacts(*db);
    }
    for (const std::string& problem : CheckStructure(facts, library.get())) problems.Add(problem);
  }
  c.Out.WriteStrings(&problems);
}

constexpr TCommandInfo kJobCommands[] = {
    {"CALCULATE2", TPlaceKind::DataFile, Calculate2},
    {"CALCULATE3", TPlaceKind::DataFile, Calculate3},
    {"GET_CALC_PROGRESS", TPlaceKind::DataFile, GetCalcProgress},
    {"RUN_TESTS", TPlaceKind::DataFile, RunTests},
    {"GET_TESTS_PROGRESS", TPlaceKind::DataFile, GetTestsProgress},
    {"CANCEL_TESTS", TPlaceKind::DataFile, CancelTests},
    {"RUN_CALC_TESTS", TPlaceKind::DataFile, RunCalcTests},
    {"RUN_CALC_TESTS2", TPlaceKind::DataFile, RunCalcTests2},
    {"GET_CALC_TESTS_PROGRESS", TPlaceKind::DataFile, GetCalcTestsProgress},
    {"CANCEL_CALC_TESTS", TPlaceKind::DataFile, CancelCalcTests},
    {"VALIDATE", TPlaceKind::DataFile, Validate},
};

}  // namespace

std::span<const TCommandInfo> JobCommands() { return kJobCommands; }

}  // namespace tarq
