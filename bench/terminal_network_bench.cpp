// One download cycle of 50,000 punches from a terminal served over the network protocol on
// loopback, through the network binding and the data module into the demo database, against the
// same download from the in-memory terminal: interleaved rounds, median ratio of the punch rates;
// and the binding's own CPU per record, from reads of the served terminal without the cycle.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "attendance/dbcon_record.h"
#include "attendance/disk_host.h"
#include "attendance/download_presenter.h"
#include "attendance/record_store.h"
#include "attendance/terminal/network/network_terminal.h"
#include "bench/demo_server_world.h"
#include "bench/interleaved_rounds.h"
#include "bench/punch_rate.h"
#include "bench/quiet_cycle.h"
#include "dataserver/client/client.h"
#include "platform/codepage.h"
#include "sim/terminal/network_server.h"
#include "sim/terminal/simulated_terminal.h"

namespace {

namespace fs = std::filesystem;
using bench::QuietCycleParts;

constexpr int kPunches = 50000;
constexpr int kMachine = 2;  // the demo's TCP/IP terminal

// CPU of the calling thread, which runs the cycle and the binding (the served terminal and the
// data server run on threads of their own), in seconds.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Served {
  std::string folder;  // program folder with dbcon.dll, ending in '/'
  uint16_t port = 0;
};

// A fresh terminal of kPunches punches of card 10025, at punch times no round used before.
sim::SimulatedTerminalConfig Terminal() {
  static int64_t n = 0;
  sim::SimulatedTerminalConfig config;
  config.machine_number = kMachine;
  for (int i = 0; i < kPunches; ++i) {
    const auto t = bench::PunchTime(n++);
    config.punches.push_back({"10025", 0, {t.year, t.month, t.day, t.hour, t.minute, t.second}});
  }
  return config;
}

void Download(benchmark::State& state, Served served, bool network) {
  QuietCycleParts parts(served.folder, served.port);
  double cpu_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<sim::NetworkTerminalServer> server;
    std::unique_ptr<attendance::AttendanceTerminal> terminal;
    std::uint16_t port = 4370;
    if (network) {
      server = std::make_unique<sim::NetworkTerminalServer>("127.0.0.1", 0, Terminal(),
                                                            sim::ServeOptions{});
      server->Start();
      port = server->Port();
      terminal = std::make_unique<attendance::network::NetworkTerminal>();
    } else {
      terminal = std::make_unique<sim::SimulatedTerminal>(Terminal());
    }
    parts.admin.Execute("update TIMMAC set MAC010 = " + std::to_string(port) +
                        ", MAC007 = CONVERT(char(5),getdate(),108) || ',' || "
                        "CONVERT(char(5), datetime(getdate(), '+1 minute'), 108) where MAC001 = 2");
    attendance::DownloadPresenter presenter(parts.dm, parts.store, *terminal, parts.view,
                                            parts.clock, served.folder, attendance::kServiceCycle);
    state.ResumeTiming();
    const double cpu_start = ThreadCpuSeconds();
    presenter.RunCycle();
    cpu_seconds += ThreadCpuSeconds() - cpu_start;
    if (presenter.LastDownload().CorrectCount != kPunches) {
      state.SkipWithError(("download incomplete: " + parts.view.last_line).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPunches);
  state.counters["cycle_cpu_us_per_record"] =
      cpu_seconds * 1e6 / static_cast<double>(state.iterations() * kPunches);
}

// The binding's CPU per record, in microseconds: the median over `reads` reads of a served
// terminal's records (open, count, buffered read, decode, every record taken), on this thread.
double BindingCpuPerRecord(int reads) {
  sim::NetworkTerminalServer server("127.0.0.1", 0, Terminal(), sim::ServeOptions{});
  server.Start();
  std::vector<double> figures;
  for (int i = 0; i < reads; ++i) {
    attendance::network::NetworkTerminal terminal;
    int read = 0;
    const double start = ThreadCpuSeconds();
    if (terminal.Open({attendance::LinkKind::kNetwork, kMachine, "127.0.0.1", server.Port()}) &&
        terminal.RecordCount(kMachine) && terminal.LoadRecords(kMachine)) {
      while (terminal.NextRecord(kMachine)) ++read;
    }
    terminal.Close();
    if (read != kPunches) return 0;
    figures.push_back((ThreadCpuSeconds() - start) * 1e6 / kPunches);
  }
  return bench::Median(figures);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::TakeRounds(argc, argv);
  bench::DemoServerWorld world("terminal_network_bench");
  const fs::path dir = world.Dir();
  fs::create_directories(dir / "prog");
  Served served{(dir / "prog").string() + "/", world.Port()};
  std::ofstream(dir / "prog" / "dbcon.dll", std::ios::binary) << attendance::WriteDbConRecord(
      {"127.0.0.1", served.port, "", 0}, platform::Utf8ToAnsi(attendance::DbConKeyText));

  const std::string network = "download/network_terminal_50000";
  const std::string memory = "download/memory_terminal_50000";
  for (const auto& [name, over_network] : {std::pair{network, true}, std::pair{memory, false}})
    benchmark::RegisterBenchmark(name.c_str(), Download, served, over_network)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  bench::RoundReporter reporter("items_per_second");
  const bench::Pair pair{network, memory};
  bench::RunRounds(reporter, {pair}, rounds);
  benchmark::Shutdown();

  std::printf("\nrecords per second into the database, medians:\n");
  bench::PrintPair(reporter, pair, 1, "/s", "goal >= 0.9");
  std::printf(
      "cycle thread CPU per record (cycle, data module and terminal): %.2f us over the "
      "network, %.2f us in memory, medians\n",
      bench::Median(reporter.Figures(network + ":cycle_cpu_us_per_record")),
      bench::Median(reporter.Figures(memory + ":cycle_cpu_us_per_record")));
  std::printf("the binding's own CPU per record (median of 5 reads of %d records): %.2f us\n",
              kPunches, BindingCpuPerRecord(5));
  return 0;
}
