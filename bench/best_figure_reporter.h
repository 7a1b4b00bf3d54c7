// A console reporter that also keeps each benchmark's best figure, for the ratios a bench prints
// against its reference measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class BestFigureReporter : public benchmark::ConsoleReporter {
 public:
  // `rate_counter` names a rate ("bytes_per_second", "items_per_second"), of which the highest is
  // kept; left empty, the lowest real time per iteration is kept, in the benchmark's display unit.
  explicit BestFigureReporter(std::string rate_counter = {})
      : rate_counter_(std::move(rate_counter)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (rate_counter_.empty()) {
        Keep(name, run.GetAdjustedRealTime(), [](double a, double b) { return std::min(a, b); });
      } else if (const auto it = run.counters.find(rate_counter_); it != run.counters.end()) {
        Keep(name, it->second, [](double a, double b) { return std::max(a, b); });
      }
    }
  }

  // The best figure of the benchmark registered under `name`; 0 when it did not run.
  double Best(const std::string& name) const {
    const auto it = best_.find(name);
    return it == best_.end() ? 0 : it->second;
  }

 private:
  template <class Better>
  void Keep(const std::string& name, double figure, Better better) {
    auto [it, inserted] = best_.try_emplace(name, figure);
    if (!inserted) it->second = better(it->second, figure);
  }

  std::string rate_counter_;
  std::map<std::string, double> best_;
};

}  // namespace bench
