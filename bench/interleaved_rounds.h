// Runs a benchmark program's measured benchmarks and their references in alternating rounds and
// prints, per pair, the median figures and the median of the per-round ratios, with the machine's
// load: on a shared machine only a ratio of neighbours in time says anything.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bench {

// One figure per benchmark run: a rate counter ("bytes_per_second", "items_per_second"), or, with
// no counter named, the real time per iteration in the benchmark's display unit.
class RoundReporter : public benchmark::ConsoleReporter {
 public:
  explicit RoundReporter(std::string rate_counter = {}) : rate_counter_(std::move(rate_counter)) {}

  bool ReportContext(const Context& context) override {
    if (context_shown_) return true;
    context_shown_ = true;
    return ConsoleReporter::ReportContext(context);
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      double figure = run.GetAdjustedRealTime();
      if (!rate_counter_.empty()) {
        const auto it = run.counters.find(rate_counter_);
        if (it == run.counters.end()) continue;
        figure = it->second;
      }
      figures_[run.run_name.function_name].push_back(figure);
    }
  }

  // The figures of the benchmark registered under `name`, one per round it completed.
  const std::vector<double>& Figures(const std::string& name) const {
    static const std::vector<double> none;
    const auto it = figures_.find(name);
    return it == figures_.end() ? none : it->second;
  }

 private:
  std::string rate_counter_;
  bool context_shown_ = false;
  std::map<std::string, std::vector<double>> figures_;
};

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The median over the rounds of measured / reference, each round's pair run back to back.
inline double MedianRatio(const RoundReporter& reporter, const std::string& measured,
                          const std::string& reference) {
  const auto& a = reporter.Figures(measured);
  const auto& b = reporter.Figures(reference);
  std::vector<double> ratios;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (b[i] > 0) ratios.push_back(a[i] / b[i]);
  }
  return Median(std::move(ratios));
}

// Prints one pair's median figures, divided by `scale` and labelled `unit`, and its median ratio.
inline void PrintPair(const RoundReporter& reporter, const std::string& measured,
                      const std::string& reference, double scale, const char* unit,
                      const char* goal) {
  const double a = Median(reporter.Figures(measured));
  const double b = Median(reporter.Figures(reference));
  if (a <= 0 || b <= 0) return;
  std::printf("  %-34s %10.1f %s vs %10.1f %s  ratio %.3f (%s), %zu rounds\n", measured.c_str(),
              a / scale, unit, b / scale, unit, MedianRatio(reporter, measured, reference), goal,
              std::min(reporter.Figures(measured).size(), reporter.Figures(reference).size()));
}

inline void PrintLoad(const char* when) {
  double load[3] = {};
  if (getloadavg(load, 3) == 3)
    std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

// Takes "--rounds=N" out of the arguments (5 when absent), before benchmark::Initialize sees them.
inline int TakeRounds(int& argc, char** argv) {
  constexpr std::string_view flag = "--rounds=";
  int rounds = 5;
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i > 0 && arg.substr(0, flag.size()) == flag) {
      rounds = std::max(1, std::atoi(argv[i] + flag.size()));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return rounds;
}

// Runs each of `names` (registered benchmarks, in this order) once per round.
inline void RunRounds(RoundReporter& reporter, const std::vector<std::string>& names, int rounds) {
  PrintLoad("at the start");
  for (int round = 0; round < rounds; ++round) {
    for (const std::string& name : names)
      benchmark::RunSpecifiedBenchmarks(&reporter, "^" + name + "(/|$)");
  }
  PrintLoad("at the end");
}

}  // namespace bench
