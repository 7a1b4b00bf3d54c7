// How soon a stop request ends a download of 2,000,000 punches from a terminal served over the
// network protocol, asked while the punches are being stored: the time from the request to the
// cycle's end, against the time one punch took to store in the same round (medians of several
// rounds); every round checks that the terminal kept all its records.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "attendance/dbcon_record.h"
#include "attendance/download_presenter.h"
#include "attendance/terminal/network/network_terminal.h"
#include "bench/demo_server_world.h"
#include "bench/interleaved_rounds.h"
#include "bench/punch_rate.h"
#include "bench/quiet_cycle.h"
#include "platform/codepage.h"
#include "sim/terminal/network_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPunches = 2'000'000;
constexpr int kMachine = 2;  // the demo's TCP/IP terminal
// Punches stored before the stop is asked for, and their time the reference.
constexpr long kStoredBeforeStop = 2000;

// The program's stop request as punchfetchsvc's view answers it, counting the questions: the
// cycle asks once before each record.
class StoppableView : public bench::QuietView {
 public:
  bool StopRequested() override {
    const long asked = ++asked_;
    if (asked == 1) first_ask_ = Clock::now();
    return stop_;
  }
  std::atomic<bool> stop_ = false;
  std::atomic<long> asked_ = 0;
  std::atomic<Clock::time_point> first_ask_{};
};

sim::SimulatedTerminalConfig Terminal() {
  sim::SimulatedTerminalConfig config;
  config.machine_number = kMachine;
  config.punches.reserve(kPunches);
  for (int i = 0; i < kPunches; ++i) {
    const auto t = bench::PunchTime(i);
    config.punches.push_back({"10025", 0, {t.year, t.month, t.day, t.hour, t.minute, t.second}});
  }
  return config;
}

struct Round {
  double stop_ms = 0;   // from the request to the cycle's end
  double store_us = 0;  // one punch stored, before the request
  bool kept = false;    // the terminal still holds every record
};

Round RunRound(const sim::SimulatedTerminalConfig& config, const std::string& folder,
               std::uint16_t port) {
  bench::QuietCycleParts parts(folder, port);
  parts.admin.Execute("delete from TIMCDA");
  sim::NetworkTerminalServer server("127.0.0.1", 0, config, sim::ServeOptions{});
  server.Start();
  parts.admin.Execute("update TIMMAC set MAC010 = " + std::to_string(server.Port()) +
                      ", MAC007 = CONVERT(char(5),getdate(),108) || ',' || "
                      "CONVERT(char(5), datetime(getdate(), '+1 minute'), 108) where MAC001 = 2");
  StoppableView view;
  attendance::network::NetworkSettings settings;
  settings.stop_requested = [&] { return view.stop_.load(); };
  attendance::network::NetworkTerminal terminal(settings);
  attendance::DownloadPresenter presenter(parts.dm, parts.store, terminal, view, parts.clock,
                                          folder, attendance::kServiceCycle);
  std::thread cycle([&] { presenter.RunCycle(); });
  while (view.asked_ < kStoredBeforeStop)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  const Clock::time_point asked_for = Clock::now();
  const long stored = view.asked_;
  view.stop_ = true;
  cycle.join();
  const Clock::time_point ended = Clock::now();
  Round round;
  round.stop_ms = std::chrono::duration<double, std::milli>(ended - asked_for).count();
  round.store_us =
      std::chrono::duration<double, std::micro>(asked_for - view.first_ask_.load()).count() /
      static_cast<double>(stored);
  round.kept = server.Punches().size() == static_cast<std::size_t>(kPunches);
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::TakeRounds(argc, argv);
  bench::DemoServerWorld world("download_stop_bench");
  const fs::path dir = world.Dir();
  fs::create_directories(dir / "prog");
  const std::string folder = (dir / "prog").string() + "/";
  std::ofstream(dir / "prog" / "dbcon.dll", std::ios::binary) << attendance::WriteDbConRecord(
      {"127.0.0.1", world.Port(), "", 0}, platform::Utf8ToAnsi(attendance::DbConKeyText));
  const sim::SimulatedTerminalConfig config = Terminal();

  std::vector<double> stop_ms, store_us;
  bool kept = true;
  for (int i = 0; i < rounds; ++i) {
    const Round round = RunRound(config, folder, world.Port());
    std::printf("round %d: stop to end %.1f ms, one store %.1f us, terminal %s\n", i + 1,
                round.stop_ms, round.store_us, round.kept ? "kept its records" : "CLEARED");
    stop_ms.push_back(round.stop_ms);
    store_us.push_back(round.store_us);
    kept = kept && round.kept;
  }
  const double stop = bench::Median(stop_ms);
  const double store = bench::Median(store_us);
  std::printf(
      "\n%d punches, stop asked after %ld stored: stop to end %.1f ms, one store %.1f us, "
      "ratio %.1f stores (medians of %d rounds; goal: under 1000 ms, terminal kept)\n",
      kPunches, kStoredBeforeStop, stop, store, stop * 1000 / store, rounds);
  return kept ? 0 : 1;
}
