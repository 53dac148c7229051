// How long an ask for a lock waits while another process writes the data
// file, on the real lock server: the program's own ask (a round of the main
// window, the autosave's renewal before it writes) against the ask of a save
// the user asked for, which waits out the store's busy timeout. The figure is
// the first over the second: the windows are held that much of what a save
// waits.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/timesreporter.h"
#include "platform/stringlist.h"
#include "runtime/xbrlserver.h"
#include "tests/runtime/lockserverprocess.h"
#include "tests/runtime/sqlitehold.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// A lock server whose one data place another process holds for writing.
struct TBusyPlace {
  TBusyPlace() : Root(fs::temp_directory_path() / ("bench_storewait." + std::to_string(::getpid()))) {
    Server = std::make_unique<testing::TLockServerProcess>((Root / "server").string());
    std::string error;
    if (!Server->Start(0, error)) Fail(error);
    Client = testing::TLockServerProcess::NewClient();
    Place = Server->DataRoot() + "\\bench\\data.xbrldb";
    // The first ask makes the data file.
    if (!Client->Lock("$F0", "pc1/user", Place)) Fail("the lock server did not answer");
    Hold = std::make_unique<testing::TSqliteHold>(Server->Root() + "/bench/data.xbrldb",
                                                 std::initializer_list<const char*>{"BEGIN IMMEDIATE"});
    if (!Hold->Held()) Fail("the data file could not be held");
  }
  ~TBusyPlace() {
    Hold.reset();
    Client.reset();
    Server.reset();
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }

  fs::path Root;
  std::unique_ptr<testing::TLockServerProcess> Server;
  std::unique_ptr<TtarqXBRLServer> Client;
  std::string Place;
  std::unique_ptr<testing::TSqliteHold> Hold;
};

std::unique_ptr<TBusyPlace> busy;

void AskOnBusyStore(benchmark::State& state, TStoreWait wait) {
  if (!busy) busy = std::make_unique<TBusyPlace>();
  for (auto _ : state) {
    bool refused = false;
    try {
      TStringList others;
      busy->Client->Lock("$F1", "pc1/user", busy->Place, &others, wait);
    } catch (const std::exception& error) {
      refused = IsBusyDatabaseText(error.what());
    }
    if (!refused) Fail("the busy store was not answered busy");
  }
}

void BM_RoundAskOnBusyStore(benchmark::State& state) { AskOnBusyStore(state, TStoreWait::Round); }
void BM_SaveAskOnBusyStore(benchmark::State& state) { AskOnBusyStore(state, TStoreWait::Full); }

BENCHMARK(BM_SaveAskOnBusyStore)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_RoundAskOnBusyStore)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace tarq

int main(int argc, char** argv) {
  return tarq::RunBenchmarksWithSummary(argc, argv, [](const tarq::TTimesReporter& times) {
    tarq::busy.reset();
    std::printf("\n");
    tarq::PrintRatio(times, "round's ask / save's ask, busy store", "BM_RoundAskOnBusyStore",
                     "BM_SaveAskOnBusyStore", 0.1);
  });
}
