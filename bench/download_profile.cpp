// One download of N punches (default 5,000) through the cycle, the client and an in-process
// server into SQLite, for a profiler: under callgrind --separate-threads=yes, the cycle's thread
// carries the cycle and the client, the server's threads the server and the store.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "attendance/dbcon_record.h"
#include "attendance/download_presenter.h"
#include "bench/demo_server_world.h"
#include "bench/punch_rate.h"
#include "bench/quiet_cycle.h"
#include "platform/codepage.h"
#include "sim/terminal/simulated_terminal.h"

int main(int argc, char** argv) {
  const int punches = argc > 1 ? std::atoi(argv[1]) : 5000;
  if (punches <= 0 || (argc > 1 && std::string(argv[1]) == "--help")) {
    std::printf("usage: download_profile [PUNCHES]\n");
    return punches <= 0 ? 2 : 0;
  }
  namespace fs = std::filesystem;
  bench::DemoServerWorld world("download_profile");
  const fs::path prog = world.Dir() / "prog";
  fs::create_directories(prog);
  std::ofstream(prog / "dbcon.dll", std::ios::binary) << attendance::WriteDbConRecord(
      {"127.0.0.1", world.Port(), "", 0}, platform::Utf8ToAnsi(attendance::DbConKeyText));
  const std::string folder = prog.string() + "/";
  bench::QuietCycleParts parts(folder, world.Port());
  bench::MakeDeviceDue(parts.admin);
  int64_t n = 0;
  sim::SimulatedTerminal terminal(bench::NumberTerminal(punches, n));
  attendance::DownloadPresenter presenter(parts.dm, parts.store, terminal, parts.view, parts.clock,
                                          folder, attendance::kServiceCycle);
  presenter.RunCycle();
  const int stored = presenter.LastDownload().CorrectCount;
  std::printf("%d of %d punches stored\n", stored, punches);
  return stored == punches ? 0 : 1;
}
