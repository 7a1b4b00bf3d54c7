// Many network terminals due in the same minute: 200 terminals of 500 punches each, served by one
// terminal-sim, downloaded by one punchfetchsvc in parallel mode into the dataserver's SQLite
// file on disk. Reports the time of the last terminal after the tick, punches and commits per
// second and the peak memory of service and server at 50 and 200 terminals, against one
// terminal per tick (the default) projected from a measured sample; checks that every terminal
// was downloaded, every punch stored and copied to Rec and every terminal cleared.
//
//   many_terminals_bench [--parallel=N] [--service=PATH]
//
// --service names another punchfetchsvc build; the default is this tree's. Commits are what the
// server counts and logs as it stops ("committed N writing requests in M commits"); with
// synchronous FULL each is one sync of the disk.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "attendance/attendance_texts.h"
#include "attendance/dbcon_record.h"
#include "attendance/terminal/network/network_terminal.h"
#include "bench/interleaved_rounds.h"
#include "bench/sqlite_file.h"
#include "platform/codepage.h"
#include "tests/support/child_process.h"
#include "tests/support/listening_port.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_support::ChildProcess;

constexpr int kTerminals = 200;
constexpr int kPunches = 500;
constexpr int kFirstCard = 20000;
constexpr double kTickSeconds = 51;  // the service's timer
// How long one run of the service may take before the bench gives up on it.
constexpr auto kRunLimit = std::chrono::minutes(20);

struct Settings {
  int parallel = 16;
  std::string service = PUNCHFETCHSVC;
  int sample = 3;  // terminals downloaded one per run for the N = 1 projection
};

// The peak resident set of a running process, in MiB; 0 once it has gone.
double PeakRssMiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

using Database = bench::SqliteFile;

// Terminal `t` (machine t): one punch of each card 20000 + i on a day of its own, so no two
// terminals' punches meet in the store's one-per-card-and-second rule.
std::string TerminalFile(int t) {
  std::string text = "[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n[terminal]\n";
  text += "machine = " + std::to_string(t) + "\nenrolment = number\n[punches]\n";
  char line[64];
  for (int i = 0; i < kPunches; ++i) {
    std::snprintf(line, sizeof line, "%d %04d-%02d-%02d %02d:%02d:%02d\n", kFirstCard + i,
                  2012 + t / 336, t / 28 % 12 + 1, t % 28 + 1, i / 60, i % 60, t * 7 % 60);
    text += line;
  }
  return text;
}

struct Outcome {
  int terminals = 0;
  double seconds = 0;   // from the service's start (the tick) to its end
  std::string summary;  // the service's line that sums the tick up, when it wrote one
  long long stored = 0;
  long long commits = -1;  // -1: the server logged none
  double service_mib = 0;
  double server_mib = 0;
  std::vector<std::string> faults;  // what the checks found wrong
};

// The commits of the server's closing line, -1 when it wrote none.
long long CommitsLogged(const std::string& server_log) {
  std::ifstream in(server_log);
  const std::regex form(".*committed [0-9]+ writing requests in ([0-9]+) commits.*");
  long long commits = -1;
  std::smatch match;
  for (std::string line; std::getline(in, line);)
    if (std::regex_match(line, match, form)) commits = std::stoll(match[1]);
  return commits;
}

// The service's runs: `runs` runs of --once (with --parallel when `parallel` > 1), each timed.
// The first one's start is the tick.
struct ServiceRuns {
  std::vector<double> seconds;
  std::string output;
  double peak_mib = 0;
};

ServiceRuns RunService(const Settings& settings, const std::string& program, int parallel,
                       int runs) {
  ServiceRuns result;
  for (int run = 0; run < runs; ++run) {
    std::vector<std::string> argv = {
        settings.service, "--foreground",          "--once", "--program-folder",
        program,          "--terminal-timeout-ms", "5000"};
    if (parallel > 1) {
      argv.push_back("--parallel");
      argv.push_back(std::to_string(parallel));
    }
    test_support::ChildOptions options;
    options.stderr_path = program + "service.err";
    const auto start = Clock::now();
    ChildProcess service(argv, options);
    std::atomic<bool> done = false;
    double peak = 0;
    std::thread watch([&] {
      while (!done) {
        peak = std::max(peak, PeakRssMiB(service.id()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    result.output += service.Output(kRunLimit);
    const auto status = service.WaitForExit(std::chrono::seconds(10));
    result.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    done = true;
    watch.join();
    result.peak_mib = std::max(result.peak_mib, peak);
    if (status != 0)
      throw std::runtime_error("punchfetchsvc ended with status " +
                               (status ? std::to_string(*status) : "none"));
  }
  return result;
}

// The number of records terminal-sim's terminal at `port` still holds; -1 when it cannot tell.
int RecordsHeld(std::uint16_t port, int machine) {
  attendance::network::NetworkTerminal terminal;
  std::int32_t count = -1;
  if (terminal.Open({attendance::LinkKind::kNetwork, machine, "127.0.0.1", port}))
    count = terminal.RecordCount(machine).value_or(-1);
  terminal.Close();
  return count;
}

// Text-copy lines per device number, over every file of Rec.
std::map<std::string, long long> CopiedLines(const fs::path& rec) {
  std::map<std::string, long long> lines;
  if (!fs::exists(rec)) return lines;
  for (const auto& entry : fs::directory_iterator(rec)) {
    const std::string name = entry.path().filename().string();
    std::ifstream in(entry.path());
    lines[name.substr(0, name.find('-'))] +=
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
  }
  return lines;
}

// One site of `terminals` terminals due now; the service runs `runs` times, each taking what is
// due (all of them in parallel mode, one otherwise). Checks the terminals it downloaded.
Outcome RunSite(const Settings& settings, int terminals, int parallel, int runs) {
  test_support::ScratchFolder world("many_terminals");
  Outcome outcome;
  outcome.terminals = terminals;
  for (int t = 1; t <= terminals; ++t) {
    char name[32];
    std::snprintf(name, sizeof name, "terminals/t%03d.ini", t);
    world.Write(name, TerminalFile(t));
  }
  ChildProcess sim(
      {TERMINAL_SIM, "serve", "--folder", world.Path("terminals"), "--listen", "127.0.0.1:0"});
  std::map<int, std::uint16_t> ports;
  const std::regex line_form("listening on 127\\.0\\.0\\.1:([0-9]+) for t([0-9]+)\\.ini");
  for (int t = 1; t <= terminals; ++t) {
    const std::string line = sim.FirstLine("a terminal's address");
    std::smatch match;
    if (!std::regex_match(line, match, line_form))
      throw std::runtime_error("terminal-sim: " + line);
    ports[std::stoi(match[2])] = static_cast<std::uint16_t>(std::stoi(match[1]));
  }

  const std::string db_path = world.Path("hrm.db");
  if (test_support::RunToEnd({DATASERVER, "init-demo", db_path}).status != 0)
    throw std::runtime_error("dataserver init-demo failed");
  {
    Database db(db_path);
    db.Exec("begin");
    db.Exec("delete from TIMMAC");
    db.Exec("with recursive k(n) as (select 0 union all select n + 1 from k where n < " +
            std::to_string(kPunches - 1) + ") insert into EMPLOYEE select 'B' || n, 'B' || n, " +
            std::to_string(kFirstCard) + " + n from k");
    // Due now and in the next minute, so a tick on either side of a minute's turn finds them.
    for (const auto& [t, port] : ports)
      db.Exec(
          "insert into TIMMAC (MAC001, MAC002, MAC003, MAC007, MAC008, MAC009, MAC010, MAC012, "
          "MAC013) values (" +
          std::to_string(t) + ", '" + std::to_string(t) + "', 'T" + std::to_string(t) +
          "', strftime('%H:%M', 'now', 'localtime') || ',' || "
          "strftime('%H:%M', 'now', 'localtime', '+1 minute'), '1', '1', " +
          std::to_string(port) + ", '2', '127.0.0.1')");
    db.Exec("commit");
  }
  test_support::ChildOptions server_options;
  server_options.stderr_path = world.Path("server.log");
  ChildProcess server({DATASERVER, "serve", "--db", db_path, "--listen", "127.0.0.1:0"},
                      server_options);
  const auto server_port =
      test_support::ListeningPort(server.FirstLine("its address"), "dataserver");
  const std::string program = world.Path("prog") + "/";
  world.Write("prog/dbcon.dll",
              attendance::WriteDbConRecord({"127.0.0.1", server_port, "", 0},
                                           platform::Utf8ToAnsi(attendance::DbConKeyText)));

  const ServiceRuns service = RunService(settings, program, parallel, runs);
  outcome.seconds = service.seconds.front();
  if (runs > 1) outcome.seconds = bench::Median(service.seconds);
  outcome.service_mib = service.peak_mib;
  outcome.server_mib = PeakRssMiB(server.id());
  // The parallel mode's line that sums the tick up.
  std::istringstream lines(service.output);
  for (std::string line; std::getline(lines, line);)
    if (line.find(attendance::texts::kLogTickDone) != std::string::npos) outcome.summary = line;

  // Every terminal the runs took: its row marked downloaded, its punches stored under its device
  // number and copied, the terminal itself empty.
  Database db(db_path);
  const auto copied = CopiedLines(fs::path(program) / "Rec");
  outcome.stored = db.Number("select count(*) from TIMCDA where Cardno >= '20000'");
  const int expected = parallel > 1 ? terminals : runs;
  int downloaded = 0;
  for (const auto& [t, port] : ports) {
    const std::string device = std::to_string(t);
    if (db.Number("select count(*) from TIMMAC where MAC001 = " + device +
                  " and MAC005 is not null") == 0)
      continue;
    ++downloaded;
    const long long stored =
        db.Number("select count(*) from TIMCDA where CDA005 = '" + device + "'");
    const auto copy = copied.find(device);
    const int held = RecordsHeld(port, t);
    if (stored != kPunches || copy == copied.end() || copy->second != kPunches || held != 0)
      outcome.faults.push_back("terminal " + device + ": " + std::to_string(stored) + " stored, " +
                               std::to_string(copy == copied.end() ? 0 : copy->second) +
                               " copied, " + std::to_string(held) + " left on the terminal");
  }
  if (downloaded != expected)
    outcome.faults.push_back(std::to_string(downloaded) + " terminals downloaded, not " +
                             std::to_string(expected));
  if (outcome.stored != static_cast<long long>(expected) * kPunches)
    outcome.faults.push_back(std::to_string(outcome.stored) + " punches stored, not " +
                             std::to_string(expected * kPunches));
  server.Stop();
  // One server served every run: its count is shared out, like the median time, per run.
  const long long commits = CommitsLogged(world.Path("server.log"));
  outcome.commits = commits < 0 ? commits : commits / runs;
  sim.Stop();
  return outcome;
}

void Print(const char* label, const Outcome& o, double punches) {
  std::printf("%s\n", label);
  std::printf("  last terminal done %.1f s after the tick, %.0f punches/s\n", o.seconds,
              punches / o.seconds);
  if (o.commits >= 0)
    std::printf("  server commits: %lld, %.0f/s\n", o.commits, o.commits / o.seconds);
  else
    std::printf("  server commits: not logged\n");
  std::printf("  peak RSS: service %.1f MiB, server %.1f MiB\n", o.service_mib, o.server_mib);
  if (!o.summary.empty()) std::printf("  service: %s\n", o.summary.c_str());
  for (const std::string& fault : o.faults) std::printf("  FAULT %s\n", fault.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--parallel=", 0) == 0) {
      settings.parallel = std::atoi(arg.c_str() + 11);
    } else if (arg.rfind("--service=", 0) == 0) {
      settings.service = arg.substr(10);
    } else {
      std::fprintf(stderr, "usage: many_terminals_bench [--parallel=N] [--service=PATH]\n");
      return 2;
    }
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each scenario's figures as soon as they come
  try {
    bench::PrintLoad("at the start");
    bool faults = false;
    for (const int terminals : {50, kTerminals}) {
      const Outcome o = RunSite(settings, terminals, settings.parallel, 1);
      const std::string label = std::to_string(terminals) + " terminals x " +
                                std::to_string(kPunches) + " punches, --parallel " +
                                std::to_string(settings.parallel) + ":";
      Print(label.c_str(), o, static_cast<double>(o.stored));
      faults = faults || !o.faults.empty();
    }
    // One terminal per tick: the median run of a sample, each run one tick taking one terminal.
    const Outcome one = RunSite(settings, kTerminals, 1, settings.sample);
    const std::string label =
        "one terminal per tick (N = 1), median of " + std::to_string(settings.sample) + " ticks:";
    Print(label.c_str(), one, kPunches);
    faults = faults || !one.faults.empty();
    const double last = (kTerminals - 1) * kTickSeconds + one.seconds;
    std::printf(
        "  projected: the last of %d terminals done %.0f s (%.1f h) after the first tick, "
        "%.0f punches/s over the whole\n",
        kTerminals, last, last / 3600, kTerminals * kPunches / last);
    bench::PrintLoad("at the end");
    return faults ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "many_terminals_bench: %s\n", e.what());
    return 1;
  }
}
