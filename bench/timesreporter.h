// The console reporter the benchmarks print their ratios with: it prints the
// usual table and keeps each benchmark's time per iteration, by the name of
// its function, for the summary that compares them.
#pragma once

#include <benchmark/benchmark.h>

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

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace tarq
