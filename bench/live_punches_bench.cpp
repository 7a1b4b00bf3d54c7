// Live punches at a site of 200 network terminals served by one terminal-sim: punchfetchsvc
// --live against the dataserver's SQLite file on disk, 5 punches a second across the terminals
// for a minute, pressed through terminal-sim's FIFO. Reports the latency from the press to the
// row readable in the database (median, 99th percentile, maximum), the resident memory of
// service and server with 50 and with 200 live terminals (and per live terminal), the service's
// CPU per punch against its CPU idle over as long; then the scheduled download of all 200 in
// their sessions, which must store no second row and count no error.
//
//   live_punches_bench [--service=PATH] [--seconds=N]
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "attendance/dbcon_record.h"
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
constexpr int kFewTerminals = 50;
constexpr int kPunchesPerSecond = 5;
constexpr int kFirstCard = 20000;
constexpr int kCards = 1000;
// The time of punch i is this many seconds and i into its day.
constexpr int kFirstSecond = 3600;
constexpr auto kLiveLimit = std::chrono::seconds(60);  // for every session to come up

struct Settings {
  std::string service = PUNCHFETCHSVC;
  int seconds = 60;
};

// A value of /proc/PID/status in KiB ("VmRSS:"), 0 once the process has gone.
double StatusKiB(int pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size()));
  return 0;
}

// User and system CPU seconds of a process so far.
double CpuSeconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

using Database = bench::SqliteFile;

// One site: terminal-sim serving `terminals` empty terminals with presses from a FIFO, their
// device rows (none due), the dataserver and the program folder of the service.
class Site {
 public:
  explicit Site(int terminals) : terminals_(terminals) {
    for (int t = 1; t <= terminals; ++t) {
      char name[32];
      std::snprintf(name, sizeof name, "terminals/t%03d.ini", t);
      world_.Write(name,
                   "[link]\ntype = TCP/IP\naddress = 127.0.0.1\nport = 4370\n[terminal]\n"
                   "machine = " +
                       std::to_string(t) + "\nenrolment = number\n");
    }
    presses_path_ = world_.Path("presses");
    if (mkfifo(presses_path_.c_str(), 0600) != 0) throw std::runtime_error("cannot make the FIFO");
    sim_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{TERMINAL_SIM, "serve", "--folder", world_.Path("terminals"),
                                 "--listen", "127.0.0.1:0", "--press", presses_path_});
    const std::regex line_form("listening on 127\\.0\\.0\\.1:([0-9]+) for t([0-9]+)\\.ini");
    for (int t = 1; t <= terminals; ++t) {
      const std::string line = sim_->FirstLine("a terminal's address");
      std::smatch match;
      if (!std::regex_match(line, match, line_form))
        throw std::runtime_error("terminal-sim: " + line);
      ports_[std::stoi(match[2])] = static_cast<std::uint16_t>(std::stoi(match[1]));
    }
    presses_.open(presses_path_);  // terminal-sim reads it once it listens

    db_path_ = world_.Path("hrm.db");
    if (test_support::RunToEnd({DATASERVER, "init-demo", db_path_}).status != 0)
      throw std::runtime_error("dataserver init-demo failed");
    Database db(db_path_);
    db.Exec("begin");
    db.Exec("delete from TIMMAC");
    db.Exec("with recursive k(n) as (select 0 union all select n + 1 from k where n < " +
            std::to_string(kCards - 1) + ") insert into EMPLOYEE select 'B' || n, 'B' || n, " +
            std::to_string(kFirstCard) + " + n from k");
    for (const auto& [t, port] : ports_)
      db.Exec(
          "insert into TIMMAC (MAC001, MAC002, MAC003, MAC007, MAC008, MAC009, MAC010, MAC012, "
          "MAC013) values (" +
          std::to_string(t) + ", '" + std::to_string(t) + "', 'T" + std::to_string(t) +
          "', '', '1', '1', " + std::to_string(port) + ", '2', '127.0.0.1')");
    db.Exec("commit");
    test_support::ChildOptions server_options;
    server_options.stderr_path = world_.Path("server.log");
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{DATASERVER, "serve", "--db", db_path_, "--listen", "127.0.0.1:0"},
        server_options);
    const auto server_port =
        test_support::ListeningPort(server_->FirstLine("its address"), "dataserver");
    program_ = world_.Path("prog") + "/";
    world_.Write("prog/dbcon.dll",
                 attendance::WriteDbConRecord({"127.0.0.1", server_port, "", 0},
                                              platform::Utf8ToAnsi(attendance::DbConKeyText)));
  }

  // The service in live mode, once each terminal's session has come up. Its log goes to a file
  // (a pipe nobody reads would hold it up), whose lines LogLines gives.
  std::unique_ptr<ChildProcess> StartLive() {
    log_path_ = program_ + "service-" + std::to_string(++runs_) + ".log";
    test_support::ChildOptions options;
    options.stderr_path = program_ + "service.err";
    auto service = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c",
                                 "exec \"$0\" --foreground --live --program-folder \"$1\" >\"$2\"",
                                 settings_service, program_, log_path_},
        options);
    const auto limit = Clock::now() + kLiveLimit;
    while (Count("的实时连接已建立") < terminals_) {
      if (Clock::now() > limit) throw std::runtime_error("the live sessions did not all come up");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return service;
  }

  // Lines of the last service's log that hold `text`.
  int Count(const std::string& text) const {
    std::ifstream in(log_path_);
    int count = 0;
    for (std::string line; std::getline(in, line);)
      if (line.find(text) != std::string::npos) ++count;
    return count;
  }

  void Press(int terminal, int card, int second) {
    char line[96];
    std::snprintf(line, sizeof line, "t%03d.ini %d 2026-03-04 %02d:%02d:%02d\n", terminal,
                  kFirstCard + card, second / 3600 % 24, second / 60 % 60, second % 60);
    presses_ << line << std::flush;
  }

  Database Db() const { return Database(db_path_); }
  int ServerId() const { return server_->id(); }
  const std::string& Program() const { return program_; }
  static inline std::string settings_service;

 private:
  int terminals_;
  test_support::ScratchFolder world_{"live_punches"};
  std::string presses_path_;
  std::unique_ptr<ChildProcess> sim_;
  std::ofstream presses_;
  std::map<int, std::uint16_t> ports_;
  std::string db_path_;
  std::unique_ptr<ChildProcess> server_;
  std::string program_;
  std::string log_path_;
  int runs_ = 0;
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--service=", 0) == 0) {
      settings.service = arg.substr(10);
    } else if (arg.rfind("--seconds=", 0) == 0) {
      settings.seconds = std::max(1, std::atoi(arg.c_str() + 10));
    } else {
      std::fprintf(stderr, "usage: live_punches_bench [--service=PATH] [--seconds=N]\n");
      return 2;
    }
  }
  Site::settings_service = settings.service;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    bench::PrintLoad("at the start");
    std::map<int, std::pair<double, double>> memory;  // terminals: service KiB, server KiB
    {
      Site few(kFewTerminals);
      const auto service = few.StartLive();
      std::this_thread::sleep_for(std::chrono::seconds(2));
      memory[kFewTerminals] = {StatusKiB(service->id(), "VmRSS:"),
                               StatusKiB(few.ServerId(), "VmRSS:")};
    }
    Site site(kTerminals);
    const auto service = site.StartLive();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    memory[kTerminals] = {StatusKiB(service->id(), "VmRSS:"), StatusKiB(site.ServerId(), "VmRSS:")};
    for (const auto& [terminals, kib] : memory)
      std::printf("%d live terminals: RSS service %.0f KiB, server %.0f KiB\n", terminals,
                  kib.first, kib.second);
    const double per_service =
        (memory[kTerminals].first - memory[kFewTerminals].first) / (kTerminals - kFewTerminals);
    const double per_server =
        (memory[kTerminals].second - memory[kFewTerminals].second) / (kTerminals - kFewTerminals);
    std::printf("  per live terminal: service %.1f KiB, server %.1f KiB\n", per_service,
                per_server);

    // The service idle for as long as the presses last: the reference of its CPU.
    const double idle_start = CpuSeconds(service->id());
    std::this_thread::sleep_for(std::chrono::seconds(settings.seconds));
    const double idle_cpu = CpuSeconds(service->id()) - idle_start;

    // The rows as they become readable, polled apart from the presses.
    const int punches = settings.seconds * kPunchesPerSecond;
    std::vector<Clock::time_point> pressed(static_cast<std::size_t>(punches));
    std::vector<double> latency_ms;
    std::mutex mutex;
    std::atomic<bool> pressing = true;
    std::thread poll([&] {
      Database db = site.Db();
      std::vector<bool> seen(pressed.size());
      std::size_t count = 0;
      Clock::time_point give_up = Clock::time_point::max();
      while (count < seen.size() && Clock::now() < give_up) {
        // Every row of the run each time: a row may become readable after one stored later.
        for (const auto& row : db.Rows("select CDA002 from TIMCDA where CDA002 >= '2026'")) {
          const auto now = Clock::now();
          // The punch's number is its second of the day, less the first.
          const int index = std::stoi(row[0].substr(11, 2)) * 3600 +
                            std::stoi(row[0].substr(14, 2)) * 60 + std::stoi(row[0].substr(17, 2)) -
                            kFirstSecond;
          std::lock_guard lock(mutex);
          if (index < 0 || index >= punches || seen[index] || pressed[index] == Clock::time_point{})
            continue;
          seen[index] = true;
          ++count;
          latency_ms.push_back(
              std::chrono::duration<double, std::milli>(now - pressed[index]).count());
        }
        if (!pressing && give_up == Clock::time_point::max())
          give_up = Clock::now() + std::chrono::seconds(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    const double busy_start = CpuSeconds(service->id());
    const auto start = Clock::now();
    for (int i = 0; i < punches; ++i) {
      std::this_thread::sleep_until(start +
                                    std::chrono::milliseconds(1000 / kPunchesPerSecond) * i);
      {
        std::lock_guard lock(mutex);
        pressed[static_cast<std::size_t>(i)] = Clock::now();
      }
      site.Press(i % kTerminals + 1, i % kCards, kFirstSecond + i);
    }
    pressing = false;
    poll.join();
    const double busy_cpu = CpuSeconds(service->id()) - busy_start;

    std::printf(
        "%d punches in %d s across %d terminals: %zu rows readable within 10 s of the "
        "last press\n",
        punches, settings.seconds, kTerminals, latency_ms.size());
    std::printf(
        "  press to row: median %.1f ms, p99 %.1f ms, max %.1f ms (goal: p99 < 200 ms, "
        "max < 2000 ms)\n",
        Percentile(latency_ms, 0.5), Percentile(latency_ms, 0.99), Percentile(latency_ms, 1.0));
    std::printf(
        "  service CPU: %.2f ms per punch; %.3f s while pressing, %.3f s idle as long "
        "(ratio %.2f)\n",
        (busy_cpu - idle_cpu) * 1000 / punches, busy_cpu, idle_cpu,
        idle_cpu > 0 ? busy_cpu / idle_cpu : 0.0);
    service->Stop();
    std::printf("  service log: %d punches not stored live, %d sessions lost\n",
                site.Count("未能存入"), site.Count("实时连接中断"));

    // Every terminal due: the scheduled download in the live sessions of a new start.
    site.Db().Exec(
        "update TIMMAC set MAC007 = strftime('%H:%M', 'now', 'localtime') || ',' || "
        "strftime('%H:%M', 'now', 'localtime', '+1 minute')");
    const auto download_start = Clock::now();
    ChildProcess once(
        {settings.service, "--foreground", "--once", "--live", "--program-folder", site.Program()});
    once.Output(std::chrono::minutes(10));
    const auto status = once.WaitForExit(std::chrono::seconds(10));
    const double download_s = std::chrono::duration<double>(Clock::now() - download_start).count();
    Database db = site.Db();
    const auto rows = db.Rows(
        "select count(*), count(distinct Cardno || CDA002) from TIMCDA "
        "where CDA002 >= '2026'");
    const auto logs = db.Rows("select LOG004 from SYSLOG");

    int errors = 0, correct = 0;
    const std::regex counts(".*正确([0-9]+)条,错误([0-9]+)条.*");
    for (const auto& row : logs) {
      std::smatch match;
      if (std::regex_match(row[0], match, counts)) {
        correct += std::stoi(match[1]);
        errors += std::stoi(match[2]);
      }
    }
    std::printf(
        "scheduled download of %d live terminals: %.1f s, status %d, %zu SYSLOG rows, "
        "%d correct, %d errors; rows %s (distinct %s) for %d punches\n",
        kTerminals, download_s, status.value_or(-1), logs.size(), correct, errors,
        rows[0][0].c_str(), rows[0][1].c_str(), punches);
    bench::PrintLoad("at the end");
    // A punch not stored live is the scheduled download's: counted above, not a fault here.
    const bool good =
        status == 0 && errors == 0 && correct == punches && rows[0][0] == std::to_string(punches);
    if (!good) std::printf("FAULT: the rows or the download's counts are not what was pressed\n");
    return good ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "live_punches_bench: %s\n", e.what());
    return 1;
  }
}
