// punchfetchsvc: the download service on Linux. Connects to the data-access server as the data
// module does, then runs the service's download cycle 51 seconds after the previous one, or once.
// "TCP/IP" terminals are reached over their network protocol; a folder of terminal files stands
// in for every terminal when one is named. In parallel mode each tick downloads every due terminal,
// N at a time.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "attendance/download_program.h"
#include "attendance/live_sessions.h"
#include "attendance/parallel_cycle.h"
#include "attendance/record_store.h"
#include "attendance/shared_log_view.h"
#include "attendance/terminal/network/network_terminal.h"
#include "platform/console_text.h"
#include "platform/file_ops.h"
#include "platform/program_file.h"
#include "punchfetchsvc/console_host.h"
#include "punchfetchsvc/console_view.h"
#include "sim/terminal/terminal_folder.h"
#include "tools/common/parse_arguments.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kCycleInterval = std::chrono::milliseconds(51000);
// How soon a stop request is noticed between cycles.
constexpr auto kStopPoll = std::chrono::milliseconds(100);
constexpr int kStartFailed = 1;
constexpr int kUsage = 2;

volatile std::sig_atomic_t stop_requested = 0;

extern "C" void RequestStop(int) {
  stop_requested = 1;
}

std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != platform::kPathSeparator)
    folder.push_back(platform::kPathSeparator);
  return folder;
}

// Waits until `deadline`; false when a stop was requested first. A cycle is interrupted only by
// the network terminal, which gives up its download on a stop request.
bool WaitUntil(Clock::time_point deadline) {
  for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
    if (stop_requested) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(kStopPoll, deadline - now));
  }
  return !stop_requested;
}

struct Options {
  bool foreground = false;
  bool once = false;
  std::string program_folder;
  std::string terminal_folder;
  std::uint32_t comm_key = 0;
  bool udp = false;
  int terminal_timeout_ms = 5000;
  int parallel = 1;
  bool live = false;
};

// Terminal failures of several workers: one whole line at a time.
void ReportTerminalFailure(const std::string& line) {
  static std::mutex mutex;
  const std::string text = "punchfetchsvc: " + platform::ToConsole(line) + "\n";
  std::lock_guard lock(mutex);
  std::cerr << text << std::flush;
}

attendance::network::NetworkSettings NetworkSettingsOf(const Options& options) {
  attendance::network::NetworkSettings settings;
  settings.transport =
      options.udp ? attendance::network::Transport::kUdp : attendance::network::Transport::kTcp;
  settings.comm_key = options.comm_key;
  settings.connect_timeout = settings.reply_timeout =
      std::chrono::milliseconds(options.terminal_timeout_ms);
  settings.stop_requested = [] { return stop_requested != 0; };
  return settings;
}

// The terminal binding: the network protocol, or the files of a folder when one is named.
std::unique_ptr<attendance::AttendanceTerminal> MakeTerminal(const Options& options) {
  if (!options.terminal_folder.empty())
    return std::make_unique<sim::TerminalFolder>(options.terminal_folder);
  return std::make_unique<attendance::network::NetworkTerminal>(NetworkSettingsOf(options),
                                                                ReportTerminalFailure);
}

// A live session's binding: it also gives up its waits when its session ends.
std::unique_ptr<attendance::network::NetworkTerminal> MakeLiveTerminal(
    const Options& options, attendance::network::StopRequested session_ends) {
  auto settings = NetworkSettingsOf(options);
  settings.stop_requested = [session_ends] { return stop_requested != 0 || session_ends(); };
  return std::make_unique<attendance::network::NetworkTerminal>(settings, ReportTerminalFailure);
}

int Run(const Options& options) {
  punchfetchsvc::ConsoleHost host(WithSeparator(
      options.program_folder.empty() ? platform::ProgramFolder() : options.program_folder));
  const attendance::SysUserValues user = attendance::StartUserValues();
  std::unique_ptr<attendance::AttendanceTerminal> terminal;
  punchfetchsvc::ConsoleView view;
  // In parallel mode every presenter logs through it, and the timer is the tick's alone.
  attendance::SharedLogView shared_view(view);
  // Live sessions and parallel workers log from their threads.
  const bool parallel = options.parallel > 1 || options.live;
  attendance::DownloadView& cycle_view =
      parallel ? static_cast<attendance::DownloadView&>(shared_view) : view;
  attendance::MemoryRecordList records;
  attendance::DownloadClock* clock = nullptr;
  const auto program = attendance::DownloadProgram::Start(
      host, user, attendance::kServiceCycle, [&](attendance::DownloadClock& program_clock) {
        clock = &program_clock;
        terminal = MakeTerminal(options);
        return attendance::CycleParts{*terminal, cycle_view, records};
      });
  if (!program) return kStartFailed;

  attendance::DownloadPresenter& presenter = program->Presenter();
  std::unique_ptr<attendance::ParallelCycle> workers;
  if (options.parallel > 1) {
    workers = std::make_unique<attendance::ParallelCycle>(
        presenter, host, user, shared_view, *clock, attendance::kServiceCycle, options.parallel,
        [&] { return std::shared_ptr<attendance::AttendanceTerminal>(MakeTerminal(options)); });
  }
  std::unique_ptr<attendance::LiveSessions> live;
  if (options.live) {
    live = std::make_unique<attendance::LiveSessions>(
        presenter, host, user, shared_view, *clock, attendance::kServiceCycle,
        [&](attendance::network::StopRequested ends) { return MakeLiveTerminal(options, ends); });
    live->Follow();
  }
  const auto run_tick = [&] {
    if (live) {
      live->RunTick();
    } else if (workers) {
      workers->RunTick();
    } else {
      presenter.RunCycle();
    }
  };
  if (options.once) {
    run_tick();
    if (workers) workers->WaitIdle();
    if (live) live->WaitIdle();
    return 0;
  }
  // The first cycle runs one interval after the start, each next one an interval after the
  // previous tick, or after the end of a cycle that handled a device (its timer restarted). The
  // parallel mode's ticks leave the timer running: they come an interval apart while terminals
  // download.
  Clock::time_point next = Clock::now() + kCycleInterval;
  while (WaitUntil(next)) {
    const Clock::time_point tick = Clock::now();
    run_tick();
    next = view.TakeRestart().value_or(tick) + kCycleInterval;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Downloads attendance punches from the due terminal into the HRM database every 51 "
      "seconds, as the download service does.\nExit status: 0 stopped by SIGTERM or SIGINT (or "
      "after --once), 1 the start-up connection failed, 2 bad usage.",
      "punchfetchsvc"};
  app.allow_windows_style_options(false);
  Options options;
  app.add_flag("--foreground", options.foreground,
               "Run in the foreground, as a service manager starts it (required)")
      ->required();
  app.add_flag("--once", options.once, "Run one download cycle at once, then end");
  app.add_option("--program-folder", options.program_folder,
                 "Folder of dbcon.dll, RelayHub.exe and Rec (default: the program's folder)");
  app.add_option("--terminal-folder", options.terminal_folder,
                 "Play every terminal from the files of this folder instead (tests, demo)");
  // From the environment too, so that the key need not stand on a command line others can read.
  app.add_option("--comm-key", options.comm_key,
                 "Communication key of the network terminals (default 0: none)")
      ->envname("HRM_TERMINAL_COMM_KEY");
  app.add_flag("--udp", options.udp, "Reach network terminals over UDP instead of TCP");
  app.add_option("--terminal-timeout-ms", options.terminal_timeout_ms,
                 "Time-out of a network terminal's connect and of each reply")
      ->check(CLI::Range(100, 600000))
      ->capture_default_str();
  app.add_option("--parallel", options.parallel,
                 "Terminals downloaded at once: each tick hands every due terminal to N workers, "
                 "each with its own link to the server (1: one terminal per tick)")
      ->check(CLI::Range(attendance::kMinParallel, attendance::kMaxParallel))
      ->capture_default_str();
  app.add_flag("--live", options.live,
               "Keep every TCP/IP terminal registered for punches and store each one as it comes "
               "(a live copy under Rec); the scheduled download of such a terminal runs in its "
               "session and stores no punch twice")
      ->excludes("--parallel")
      ->excludes("--terminal-folder");
  // Settings by file, "name = value" a line: any long option above by its name, e.g.
  // "parallel = 16". The command line wins over the file.
  app.set_config("--config", "", "Read settings from this file, a line NAME = VALUE each")
      ->check(CLI::ExistingFile);
  app.allow_config_extras(CLI::config_extras_mode::error);
  try {
    tools::ParseArguments(app, argc, argv);
  } catch (const CLI::Success& e) {  // --help
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kUsage;
  }

  std::signal(SIGTERM, RequestStop);
  std::signal(SIGINT, RequestStop);
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::cerr << "punchfetchsvc: " << platform::ToConsole(e.what()) << std::endl;
    return kStartFailed;
  }
}
