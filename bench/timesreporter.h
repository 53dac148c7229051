// The console reporter the benchmarks print their ratios with: it prints the
// usual table and keeps each benchmark's time per iteration, by the name of
// its function, for the summary that compares them; and the main() that runs
// the benchmarks with it and prints that summary.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarq {

class TTimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        seconds_[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
  }

  // Seconds per iteration of the benchmark function name; 0 when it did not run.
  double Seconds(const std::string& name) const {
    auto it = seconds_.find(name);
    return it != seconds_.end() ? it->second : 0;
  }

  // Seconds of ours over seconds of baseline; 0 when either did not run.
  double Ratio(const std::string& ours, const std::string& baseline) const {
    const double a = Seconds(ours), b = Seconds(baseline);
    return a > 0 && b > 0 ? a / b : 0;
  }

 private:
  std::map<std::string, double> seconds_;
};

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
