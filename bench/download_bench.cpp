// One download cycle of a terminal holding 5,000 and 50,000 punches, from the in-memory terminal
// through the data module, client and server into SQLite (one saveTIMCDA per punch), in punches
// per second against raw in-process SQLite doing the same insert: in rounds around each download,
// and in slices between its punches. Equal rates for both sizes show that nothing in the cycle
// grows worse than linearly with the number of records.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "attendance/dbcon_record.h"
#include "attendance/disk_host.h"
#include "attendance/download_presenter.h"
#include "attendance/record_store.h"
#include "bench/demo_server_world.h"
#include "bench/interleaved_rounds.h"
#include "bench/punch_rate.h"
#include "bench/quiet_cycle.h"
#include "dataserver/client/client.h"
#include "platform/codepage.h"
#include "sim/terminal/simulated_terminal.h"

namespace {

namespace fs = std::filesystem;
using bench::QuietCycleParts;

// CPU of the whole process (cycle, client and in-process server), in seconds.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The terminal of the benchmark, which stores a slice of raw SQLite rows now and then between two
// punches, timed on their own: a reference measured in the very seconds of the download, so a
// change of the disk's or the machine's pace weighs on both.
class AlongsideTerminal : public sim::SimulatedTerminal {
 public:
  static constexpr int kEvery = 1000;  // punches between two slices
  static constexpr int kSlice = 100;   // raw rows per slice

  AlongsideTerminal(sim::SimulatedTerminalConfig config, bench::RawInsert& raw)
      : SimulatedTerminal(std::move(config)), raw_(raw) {}

  std::optional<attendance::PunchRecord> NextRecord(int32_t machine_number) override {
    if (++reads_ % kEvery == 0) RawSlice();
    return SimulatedTerminal::NextRecord(machine_number);
  }

  double raw_seconds = 0;
  double raw_cpu_seconds = 0;
  int raw_rows = 0;

 private:
  void RawSlice() {
    static int64_t n = 10'000'000;  // punch times apart from the raw benchmark's
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = ProcessCpuSeconds();
    for (int i = 0; i < kSlice; ++i) raw_.Row(n++);
    raw_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    raw_cpu_seconds += ProcessCpuSeconds() - cpu_start;
    raw_rows += kSlice;
  }

  bench::RawInsert& raw_;
  int reads_ = 0;
};

struct Served {
  std::string folder;  // program folder with dbcon.dll, ending in '/'
  uint16_t port = 0;
  std::string raw_db;  // the raw reference's database
};

void Download(benchmark::State& state, Served served, int punches) {
  QuietCycleParts parts(served.folder, served.port);
  static int64_t n = 1'000'000;  // punch times apart from the raw benchmark's
  double cpu_seconds = 0;
  double raw_seconds = 0;
  int raw_rows = 0;
  bench::RawInsert raw(served.raw_db);
  for (auto _ : state) {
    parts.admin.Execute(
        "update TIMMAC set MAC007 = CONVERT(char(5),getdate(),108) || ',' || "
        "CONVERT(char(5), datetime(getdate(), '+1 minute'), 108) where MAC001 = 1");
    sim::SimulatedTerminalConfig config;
    config.machine_number = 1;
    config.mode = sim::EnrolmentMode::kNumber;
    for (int i = 0; i < punches; ++i) {
      const auto t = bench::PunchTime(n++);
      config.punches.push_back({"", 10025, {t.year, t.month, t.day, t.hour, t.minute, t.second}});
    }
    AlongsideTerminal terminal(std::move(config), raw);
    attendance::DownloadPresenter presenter(parts.dm, parts.store, terminal, parts.view,
                                            parts.clock, served.folder, attendance::kServiceCycle);
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = ProcessCpuSeconds();
    presenter.RunCycle();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The raw slices' time is the reference's, not the download's.
    state.SetIterationTime(wall - terminal.raw_seconds);
    cpu_seconds += ProcessCpuSeconds() - cpu_start - terminal.raw_cpu_seconds;
    raw_seconds += terminal.raw_seconds;
    raw_rows += terminal.raw_rows;
    if (presenter.LastDownload().CorrectCount != punches || !terminal.Punches().empty()) {
      state.SkipWithError(("download incomplete: " + parts.view.last_line).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * punches);
  state.counters["cpu_us_per_punch"] =
      cpu_seconds * 1e6 / static_cast<double>(state.iterations() * punches);
  state.counters["raw_alongside_per_s"] = raw_rows / raw_seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::TakeRounds(argc, argv);
  bench::DemoServerWorld world("download_bench");
  const fs::path dir = world.Dir();
  fs::create_directories(dir / "prog");

  Served served{(dir / "prog").string() + "/", world.Port(), world.RawDb()};
  std::ofstream(dir / "prog" / "dbcon.dll", std::ios::binary) << attendance::WriteDbConRecord(
      {"127.0.0.1", served.port, "", 0}, platform::Utf8ToAnsi(attendance::DbConKeyText));

  // Wall time: the server's work and the disk's syncs happen outside the benchmark's thread.
  const std::string sizes[] = {"download/5000_punches", "download/50000_punches"};
  const std::string raw = "punch/raw_sqlite";
  for (const int punches : {5000, 50000}) {
    benchmark::RegisterBenchmark(sizes[punches == 5000 ? 0 : 1].c_str(), Download, served, punches)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  }
  benchmark::RegisterBenchmark(raw.c_str(), bench::RawSqlite, world.RawDb())
      ->UseRealTime()
      ->MinTime(3);
  benchmark::Initialize(&argc, argv);
  bench::RoundReporter reporter("items_per_second");
  const std::vector<bench::Pair> pairs = {{sizes[0], raw}, {sizes[1], raw}};
  bench::RunRounds(reporter, pairs, rounds);
  benchmark::Shutdown();

  std::printf("\npunches per second (WAL, synchronous FULL, one transaction each), medians:\n");
  for (const bench::Pair& pair : pairs) bench::PrintPair(reporter, pair, 1, "/s", "goal >= 0.6");
  std::printf("against the raw rows stored in slices during the download itself, medians:\n");
  for (const bench::Pair& pair : pairs) {
    const auto& rates = reporter.Figures(pair.measured);
    const auto& raw_rates = reporter.Figures(pair.measured + ":raw_alongside_per_s");
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(rates.size(), raw_rates.size()); ++i)
      ratios.push_back(rates[i] / raw_rates[i]);
    std::printf("  %-34s %10.1f /s vs %10.1f /s  ratio %.3f (goal >= 0.6), CPU %.1f us/punch\n",
                pair.measured.c_str(), bench::Median(rates), bench::Median(raw_rates),
                bench::Median(ratios),
                bench::Median(reporter.Figures(pair.measured + ":cpu_us_per_punch")));
  }
  return 0;
}
