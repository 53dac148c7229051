// The selection index over 100,000 contexts: building it, and finding the
// contexts of a concept by dimension members through it, against a linear
// scan of the same contexts with the same queries in the same run. The
// ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/timesreporter.h"
#include "core/selindex.h"
#include "platform/datetime.h"
#include "platform/stringlist.h"

namespace {

using namespace tarq;

// 5 entities x 4 dates x 20 regions x 50 products x 5 channels: every
// context different, as in an instance.
constexpr int kEntities = 5, kDates = 4, kRegions = 20, kProducts = 50, kChannels = 5;
constexpr int kContexts = kEntities * kDates * kRegions * kProducts * kChannels;
constexpr int kConcepts = 10;
constexpr int kQueries = 64;

std::string Entity(int i) { return "http://www.cbr.ru#" + std::to_string(1000 + i); }
TDateTime DateOf(int i) { return EncodeDate(2024, 3 * (i + 1), i == 0 || i == 3 ? 31 : 30); }
std::string Region(int i) { return "reg:R" + std::to_string(i); }
std::string Product(int i) { return "prd:P" + std::to_string(i); }
std::string Channel(int i) { return "chn:C" + std::to_string(i); }
std::string Concept(int i) { return "ifrs-full:Item" + std::to_string(i); }

// The contexts with their facts; each context has facts of two concepts.
class TFixture {
 public:
  TFixture() {
    int n = 0;
    for (int e = 0; e < kEntities; ++e)
      for (int d = 0; d < kDates; ++d)
        for (int r = 0; r < kRegions; ++r)
          for (int p = 0; p < kProducts; ++p)
            for (int c = 0; c < kChannels; ++c) {
              auto* context = static_cast<TContext*>(Contexts.FindOrAdd("A" + std::to_string(++n)));
              context->Entity = Entity(e);
              context->Period.Instant = DateOf(d);
              context->Scenario.AddDimension("dim:Region")->SetMember(Region(r));
              context->Scenario.AddDimension("dim:Product")->SetMember(Product(p));
              context->Scenario.AddDimension("dim:Channel")->SetMember(Channel(c));
              context->Facts.FindOrAdd(Concept(n % kConcepts));
              context->Facts.FindOrAdd(Concept((n / 7) % kConcepts));
              All.push_back(context);
            }
  }

  TContexts Contexts;
  std::vector<TContext*> All;
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// An index over every context of the fixture, built once for the searches.
TSelectionIndex& BuiltIndex() {
  static TSelectionIndex* index = [] {
    auto* built = new TSelectionIndex(Fixture().Contexts);
    for (TContext* context : Fixture().All) built->AddToIndex(*context, "*");
    return built;
  }();
  return *index;
}

// One report-grid query: a concept, two members, any channel, any entity,
// any date (partial) or one entity, date and member each (exact).
struct TQuery {
  TStringList Concepts;
  TDimensions Scenario;
  TDimensions Segment;
  std::string Entity;
  TPeriod Period;
  bool Partial = true;
};

std::vector<std::unique_ptr<TQuery>> MakeQueries(bool exact) {
  std::vector<std::unique_ptr<TQuery>> queries;
  for (int i = 0; i < kQueries; ++i) {
    auto q = std::make_unique<TQuery>();
    const int e = i % kEntities, d = i % kDates, r = i * 7 % kRegions, p = i * 13 % kProducts,
              c = i % kChannels;
    q->Scenario.AddDimension("dim:Region")->SetMember(Region(r));
    q->Scenario.AddDimension("dim:Product")->SetMember(Product(p));
    if (exact) {
      // The exact path does not test the concept, so ask for one the
      // context has, as a report grid's cell query would find.
      const int n = 1 + c + kChannels * (p + kProducts * (r + kRegions * (d + kDates * e)));
      q->Concepts.Add(Concept(n % kConcepts));
      q->Scenario.AddDimension("dim:Channel")->SetMember(Channel(c));
      q->Entity = Entity(e);
      q->Period.Instant = DateOf(d);
      q->Partial = false;
    } else {
      q->Concepts.Add(Concept(i % kConcepts));
    }
    queries.push_back(std::move(q));
  }
  return queries;
}

void FindIndexed(const TQuery& q, TContextList& found) {
  BuiltIndex().FindContexts(found, q.Entity, &q.Concepts, q.Partial, &q.Segment, &q.Scenario,
                            q.Period.IsEmpty() ? nullptr : &q.Period);
}

// What a search without the index does: visit every context and test it.
bool Wants(const TQuery& q, const TContext& c) {
  if (!q.Entity.empty() && c.Entity != q.Entity) return false;
  if (q.Period.Instant != 0 && c.Period.Instant != q.Period.Instant) return false;
  bool hasConcept = false;
  for (int i = 0; i < q.Concepts.Count() && !hasConcept; ++i)
    hasConcept = c.Facts.FindNode(q.Concepts[i]) != nullptr;
  if (!hasConcept) return false;
  const bool dimsMatch = q.Scenario.ForEach([&](THashNode& d, bool& proceed) {
    const TDimension* mine = c.Scenario.FindDimension(d.GetName());
    proceed = mine != nullptr && mine->GetValue() == d.GetValue();
  });
  if (!dimsMatch) return false;
  if (!q.Partial)
    return c.Scenario.ForEach([&](THashNode& d, bool& proceed) {
      proceed = q.Scenario.FindNode(d.GetName()) != nullptr;
    });
  return true;
}

void FindLinear(const TQuery& q, TContextList& found) {
  for (TContext* context : Fixture().All)
    if (Wants(q, *context)) found.push_back(context);
}

// Both ways must find the same contexts, or the comparison means nothing.
void CheckSameResults(const std::vector<std::unique_ptr<TQuery>>& queries) {
  for (const auto& q : queries) {
    TContextList a, b;
    FindIndexed(*q, a);
    FindLinear(*q, b);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b || a.empty()) {
      std::fprintf(stderr, "index and scan disagree (%zu against %zu contexts)\n", a.size(), b.size());
      std::abort();
    }
  }
}

void BM_IndexBuild(benchmark::State& state) {
  TFixture& fixture = Fixture();
  for (auto _ : state) {
    TSelectionIndex index(fixture.Contexts);
    for (TContext* context : fixture.All) index.AddToIndex(*context, "*");
    benchmark::DoNotOptimize(index.Index.Count());
  }
  state.SetItemsProcessed(state.iterations() * kContexts);
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

template <void (*Find)(const TQuery&, TContextList&)>
void RunQueries(benchmark::State& state, bool exact) {
  Fixture();
  BuiltIndex();
  const auto queries = MakeQueries(exact);
  CheckSameResults(queries);
  TContextList found;
  size_t i = 0;
  for (auto _ : state) {
    found.clear();
    Find(*queries[i++ % queries.size()], found);
    benchmark::DoNotOptimize(found.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// A concept and two of three members, any entity and date: the rating path.
void BM_FindByMembersIndexed(benchmark::State& state) { RunQueries<FindIndexed>(state, false); }
void BM_FindByMembersLinear(benchmark::State& state) { RunQueries<FindLinear>(state, false); }
// A concept, entity, date and every member: the signature lookup.
void BM_FindExactIndexed(benchmark::State& state) { RunQueries<FindIndexed>(state, true); }
void BM_FindExactLinear(benchmark::State& state) { RunQueries<FindLinear>(state, true); }
BENCHMARK(BM_FindByMembersIndexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindByMembersLinear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindExactIndexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindExactLinear)->Unit(benchmark::kMicrosecond);

// Scan time over index time per query, against the target.
void PrintSpeedup(const TTimesReporter& times, const char* label, const char* scan,
                  const char* index) {
  const double ratio = times.Ratio(scan, index);
  if (ratio <= 0) return;
  std::printf("%-44s %8.1fx  (target 20x or more: %s)\n", label, ratio,
              ratio >= 20 ? "met" : "NOT met");
}

void PrintSummary(const TTimesReporter& times) {
  std::printf("\n");
  // An iteration of the build enters every context; one of a search, one query.
  const double build = times.Seconds("BM_IndexBuild");
  if (build > 0)
    std::printf("%-44s %8.2f us per context\n", "index build", build / kContexts * 1e6);
  PrintSpeedup(times, "find by concept and members: scan / index", "BM_FindByMembersLinear",
               "BM_FindByMembersIndexed");
  PrintSpeedup(times, "find exact context: scan / index", "BM_FindExactLinear",
               "BM_FindExactIndexed");
  if (const double scans = times.Ratio("BM_IndexBuild", "BM_FindByMembersLinear"); scans > 0)
    std::printf("%-44s %8.1f scans\n", "whole build costs as much as", scans);
}

}  // namespace

int main(int argc, char** argv) {
  return tarq::RunBenchmarksWithSummary(argc, argv, PrintSummary);
}
