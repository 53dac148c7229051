// The console reporter the benchmarks print their ratios with: it prints the
// usual table and keeps each benchmark's time per iteration, by the name of
// its function, for the summary that compares them; and the main() that runs
// the benchmarks with it and prints that summary. A benchmark run in several
// repetitions keeps its fastest: on a shared machine the others measure the
// neighbours as well.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarq {

class TTimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations <= 0) continue;
      KeepFastest(seconds_, run.run_name.function_name, run.real_accumulated_time / static_cast<double>(run.iterations));
      KeepFastest(cpuSeconds_, run.run_name.function_name,
                  run.cpu_accumulated_time / static_cast<double>(run.iterations));
    }
  }

  // Seconds per iteration of the benchmark function name; 0 when it did not run.
  double Seconds(const std::string& name) const {
    auto it = seconds_.find(name);
    return it != seconds_.end() ? it->second : 0;
  }

  // CPU seconds per iteration: of the whole process for a benchmark that
  // measures the process's CPU time, else of the thread that ran it.
  double CpuSeconds(const std::string& name) const {
    auto it = cpuSeconds_.find(name);
    return it != cpuSeconds_.end() ? it->second : 0;
  }

  // Seconds of ours over seconds of baseline; 0 when either did not run.
  double Ratio(const std::string& ours, const std::string& baseline) const {
    const double a = Seconds(ours), b = Seconds(baseline);
    return a > 0 && b > 0 ? a / b : 0;
  }

 private:
  static void KeepFastest(std::map<std::string, double>& times, const std::string& name, double seconds) {
    auto [it, added] = times.try_emplace(name, seconds);
    if (!added && seconds < it->second) it->second = seconds;
  }

  std::map<std::string, double> seconds_;
  std::map<std::string, double> cpuSeconds_;
};

// One line of a summary: label, ours against its baseline, and the target
// when there is one (limit above 0). Nothing when either did not run.
inline void PrintRatio(const TTimesReporter& times, const char* label, const char* ours,
                       const char* baseline, double limit) {
  const double ratio = times.Ratio(ours, baseline);
  if (ratio <= 0) return;
  if (limit > 0)
    std::printf("%-40s %6.2fx  (target %.1fx or less: %s)\n", label, ratio, limit,
                ratio <= limit ? "met" : "NOT met");
  else
    std::printf("%-40s %6.2fx\n", label, ratio);
}

// Runs the benchmarks the command line selects, then hands their times to
// summary; what a benchmark program's main() returns.
inline int RunBenchmarksWithSummary(int argc, char** argv,
                                    const std::function<void(const TTimesReporter&)>& summary) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TTimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  summary(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace tarq
