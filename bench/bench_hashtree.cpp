// The hash tree against std::map over the same (key, name) pairs, and the
// tagged record stream against a bare memcpy of the bytes it produces. Each
// pair runs in the same process; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/timesreporter.h"
#include "core/hashtree.h"
#include "core/tarqrecords.h"
#include "platform/streams.h"

namespace {

using tarq::THashTree;

constexpr int kNames = 100000;
constexpr int kItems = 1000000;

// Names of the kinds the system keys trees by: ids and concept names (hash
// keys), row and column numbers (numeric keys) and Cyrillic texts (hashed
// over their windows-1251 form).
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    out.reserve(kNames);
    for (int i = 0; i < kNames; ++i) {
      switch (i % 4) {
        case 0: out.push_back("ctx_" + std::to_string(i * 7919 % 1000003)); break;
        case 1: out.push_back("ifrs-full:Item" + std::to_string(i)); break;
        case 2: out.push_back(std::to_string(i * 31)); break;
        default: out.push_back("Показатель " + std::to_string(i)); break;
      }
    }
    return out;
  }();
  return names;
}

using TNameMap = std::map<std::pair<uint32_t, std::string>, int>;

void BM_HashTreeInsert(benchmark::State& state) {
  for (auto _ : state) {
    THashTree tree;
    for (const std::string& name : Names()) tree.FindOrAdd(name);
    benchmark::DoNotOptimize(tree.Count());
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_HashTreeInsert)->Unit(benchmark::kMillisecond);

void BM_MapInsert(benchmark::State& state) {
  for (auto _ : state) {
    TNameMap map;
    for (const std::string& name : Names()) map.try_emplace({THashTree::KeyOf(name), name}, 0);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_MapInsert)->Unit(benchmark::kMillisecond);

void BM_HashTreeLookup(benchmark::State& state) {
  THashTree tree;
  for (const std::string& name : Names()) tree.FindOrAdd(name);
  for (auto _ : state) {
    for (const std::string& name : Names()) benchmark::DoNotOptimize(tree.FindNode(name));
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_HashTreeLookup)->Unit(benchmark::kMillisecond);

void BM_MapLookup(benchmark::State& state) {
  TNameMap map;
  for (const std::string& name : Names()) map.try_emplace({THashTree::KeyOf(name), name}, 0);
  for (auto _ : state) {
    for (const std::string& name : Names())
      benchmark::DoNotOptimize(map.find({THashTree::KeyOf(name), name}));
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_MapLookup)->Unit(benchmark::kMillisecond);

// A request-like mix: a text, an integer, a date and a boolean per round.
void WriteItems(tarq::TStream& stream) {
  tarq::TtarqWriter writer(stream);
  for (int i = 0; i < kItems / 4; ++i) {
    writer.WriteString("item");
    writer.WriteInteger(i);
    writer.WriteDate(45000.5 + i);
    writer.WriteBoolean(i % 2 == 0);
  }
}

void ReadItems(tarq::TStream& stream) {
  tarq::TtarqReader reader(stream);
  for (int i = 0; i < kItems / 4; ++i) {
    benchmark::DoNotOptimize(reader.ReadString());
    benchmark::DoNotOptimize(reader.ReadInteger());
    benchmark::DoNotOptimize(reader.ReadDate());
    benchmark::DoNotOptimize(reader.ReadBoolean());
  }
}

void BM_TaggedWriteRead(benchmark::State& state) {
  for (auto _ : state) {
    tarq::TMemoryStream stream;
    WriteItems(stream);
    stream.SetPosition(0);
    ReadItems(stream);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_TaggedWriteRead)->Unit(benchmark::kMillisecond);

// The same bytes copied into a fresh buffer and out again.
void BM_MemcpyBaseline(benchmark::State& state) {
  tarq::TMemoryStream image;
  WriteItems(image);
  const auto size = static_cast<size_t>(image.Size());
  std::vector<char> out(size);
  for (auto _ : state) {
    std::vector<char> buffer(size);
    std::memcpy(buffer.data(), image.Memory(), size);
    std::memcpy(out.data(), buffer.data(), size);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);

void PrintRatios(const tarq::TTimesReporter& times) {
  std::printf("\n");
  tarq::PrintRatio(times, "hash tree insert / map insert", "BM_HashTreeInsert", "BM_MapInsert",
                   1.5);
  tarq::PrintRatio(times, "hash tree lookup / map lookup", "BM_HashTreeLookup", "BM_MapLookup",
                   1.5);
  tarq::PrintRatio(times, "tagged write+read / memcpy", "BM_TaggedWriteRead", "BM_MemcpyBaseline",
                   0);
}

}  // namespace

int main(int argc, char** argv) {
  return tarq::RunBenchmarksWithSummary(argc, argv, PrintRatios);
}
