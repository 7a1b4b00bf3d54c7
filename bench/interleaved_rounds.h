// Runs a benchmark program's measured benchmarks and their references in alternating rounds and
// prints, per pair, the median figures and the median ratio to the reference runs around each
// measured run, with the machine's load: on a shared machine only neighbours in time compare.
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
      const std::string& name = run.run_name.function_name;
      figures_[name].push_back(figure);
      sequence_[name].push_back(next_sequence_++);
      for (const auto& [counter, value] : run.counters)
        figures_[name + ":" + counter].push_back(value);
    }
  }

  // The figures of the benchmark registered under `name`, one per round it completed; under
  // "name:counter", the values of that counter.
  const std::vector<double>& Figures(const std::string& name) const { return Find(figures_, name); }
  // When each of those figures was taken, counted over all the runs of the program.
  const std::vector<size_t>& Sequence(const std::string& name) const {
    return Find(sequence_, name);
  }

 private:
  template <class T>
  static const std::vector<T>& Find(const std::map<std::string, std::vector<T>>& map,
                                    const std::string& name) {
    static const std::vector<T> none;
    const auto it = map.find(name);
    return it == map.end() ? none : it->second;
  }

  std::string rate_counter_;
  bool context_shown_ = false;
  size_t next_sequence_ = 0;
  std::map<std::string, std::vector<double>> figures_;
  std::map<std::string, std::vector<size_t>> sequence_;
};

struct Pair {
  std::string measured, reference;
};

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The median over the measured figures of each one divided by its reference: the mean of the
// reference runs just before and just after it, so a change of the machine's load while the
// measured run went on weighs on both sides of the ratio.
inline double MedianRatio(const RoundReporter& reporter, const std::string& measured,
                          const std::string& reference) {
  const auto& figures = reporter.Figures(measured);
  const auto& when = reporter.Sequence(measured);
  const auto& references = reporter.Figures(reference);
  const auto& reference_when = reporter.Sequence(reference);
  std::vector<double> ratios;
  for (size_t i = 0; i < figures.size(); ++i) {
    const size_t after = static_cast<size_t>(
        std::upper_bound(reference_when.begin(), reference_when.end(), when[i]) -
        reference_when.begin());
    double sum = 0;
    int count = 0;
    for (size_t k : {after - 1, after}) {
      if (k < references.size()) {  // after - 1 wraps around when nothing came before
        sum += references[k];
        ++count;
      }
    }
    if (count > 0 && sum > 0) ratios.push_back(figures[i] * count / sum);
  }
  return Median(std::move(ratios));
}

// Prints one pair's median figures, divided by `scale` and labelled `unit`, and its median ratio.
inline void PrintPair(const RoundReporter& reporter, const Pair& pair, double scale,
                      const char* unit, const char* goal) {
  const std::string& measured = pair.measured;
  const std::string& reference = pair.reference;
  const double a = Median(reporter.Figures(measured));
  const double b = Median(reporter.Figures(reference));
  if (a <= 0 || b <= 0) return;
  std::printf("  %-34s %10.1f %s vs %10.1f %s  ratio %.3f (%s), %zu rounds\n", measured.c_str(),
              a / scale, unit, b / scale, unit, MedianRatio(reporter, measured, reference), goal,
              reporter.Figures(measured).size());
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

// Each round runs every pair's reference and then its measured benchmark; after the last round
// each reference runs once more, so every measured run has a reference run on both sides.
inline void RunRounds(RoundReporter& reporter, const std::vector<Pair>& pairs, int rounds) {
  const auto run = [&](const std::string& name) {
    benchmark::RunSpecifiedBenchmarks(&reporter, "^" + name + "(/|$)");
  };
  PrintLoad("at the start");
  for (int round = 0; round < rounds; ++round) {
    for (const Pair& pair : pairs) {
      run(pair.reference);
      run(pair.measured);
    }
  }
  std::vector<std::string> closing;
  for (const Pair& pair : pairs) {
    if (std::find(closing.begin(), closing.end(), pair.reference) == closing.end())
      closing.push_back(pair.reference);
  }
  for (const std::string& name : closing) run(name);
  PrintLoad("at the end");
}

}  // namespace bench
