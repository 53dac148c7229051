// The life of an instance against the least a thread with a wake-up can cost.
// A save makes an instance per block of grid rows, so making and freeing one
// must cost about as much as starting and stopping its clean-up thread: were
// destruction to wait for the thread's 10 ms sleep to run out, the ratio
// would be in the hundreds. The ratio is printed at the end.

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "bench/timesreporter.h"
#include "core/instance.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;

void BM_InstanceLife(benchmark::State& state) {
  for (auto _ : state) {
    TInstance instance;
    benchmark::DoNotOptimize(instance.Namespaces.Count());
  }
}

// A thread that sleeps in 10 ms waits on a condition variable until it is
// told to stop, started and stopped at once.
void BM_WakeableThreadLife(benchmark::State& state) {
  for (auto _ : state) {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread([&] {
      std::unique_lock<std::mutex> lock(mutex);
      while (!wake.wait_for(lock, 10ms, [&] { return stop; })) {
      }
    });
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_all();
    thread.join();
  }
}

BENCHMARK(BM_InstanceLife)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WakeableThreadLife)->Unit(benchmark::kMicrosecond)->UseRealTime();

void PrintSummary(const TTimesReporter& times) {
  const double ratio = times.Ratio("BM_InstanceLife", "BM_WakeableThreadLife");
  if (ratio <= 0) return;
  std::printf("\n%-44s %8.1fx  (target 3x or less: %s)\n", "instance life / wakeable thread life",
              ratio, ratio <= 3 ? "met" : "NOT met");
}

}  // namespace
}  // namespace tarq

int main(int argc, char** argv) {
  return tarq::RunBenchmarksWithSummary(argc, argv, tarq::PrintSummary);
}
