// The Linux service's loop over the download core: a tick an interval after the previous one (or
// after the timer was enabled again), until a stop signal.
#include "punchfetchsvc/console_service.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <exception>
#include <iostream>
#include <mutex>
#include <thread>

#include "attendance/dbcon_key_text.h"
#include "attendance/download_core.h"
#include "attendance/download_policy.h"
#include "attendance/terminal/network/network_terminal.h"
#include "platform/console_text.h"
#include "platform/file_ops.h"
#include "platform/program_file.h"
#include "punchfetchsvc/console_host.h"
#include "punchfetchsvc/console_view.h"
#include "tools/common/parse_arguments.h"

namespace punchfetchsvc {
namespace {

using Clock = std::chrono::steady_clock;

// How soon a stop request is noticed between cycles.
constexpr auto kStopPoll = std::chrono::milliseconds(100);
constexpr int kStartFailed = 1;
constexpr int kUsage = 2;

volatile std::sig_atomic_t stop_requested = 0;

extern "C" void RequestStop(int) {
  stop_requested = 1;
}

bool StopRequested() {
  return stop_requested != 0;
}

std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != platform::kPathSeparator)
    folder.push_back(platform::kPathSeparator);
  return folder;
}

// Waits until `deadline`; false when a stop was requested first. A cycle under way gives up its
// download on a stop request too: the network terminal while it waits, the cycle between records.
bool WaitUntil(Clock::time_point deadline) {
  for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
    if (stop_requested) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(kStopPoll, deadline - now));
  }
  return !stop_requested;
}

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
  settings.stop_requested = StopRequested;
  return settings;
}

// A live session's binding: it also gives up its waits when its session ends.
std::unique_ptr<attendance::network::NetworkTerminal> LiveBinding(
    const Options& options, attendance::network::StopRequested session_ends) {
  auto settings = NetworkSettingsOf(options);
  settings.stop_requested = [session_ends] { return StopRequested() || session_ends(); };
  return std::make_unique<attendance::network::NetworkTerminal>(settings, ReportTerminalFailure);
}

int Run(const Options& options, const MakeBinding& make) {
  ConsoleHost host(WithSeparator(options.program_folder.empty() ? platform::ProgramFolder()
                                                                : options.program_folder));
  host.SetDbConKeyText(attendance::ReadDbConKeyText(options.key_text));
  ConsoleView view(StopRequested);
  const auto core = attendance::DownloadCore::Start(
      host, view,
      {attendance::kServiceCycle, options.parallel,
       [&](attendance::DownloadView&, attendance::DownloadClock&, bool) {
         return std::shared_ptr<attendance::AttendanceTerminal>(make(options));
       },
       nullptr,
       options.live ? attendance::CoreSettings::MakeLiveTerminal(
                          [&](attendance::network::StopRequested ends) {
                            return LiveBinding(options, std::move(ends));
                          })
                    : nullptr});
  if (!core) return kStartFailed;
  if (options.once) {
    core->Tick();
    core->WaitIdle();
    return 0;
  }
  // The first cycle runs one interval after the start, each next one an interval after the
  // previous tick, or after the end of a cycle that handled a device (its timer restarted). The
  // parallel mode's ticks leave the timer running: they come an interval apart while terminals
  // download.
  Clock::time_point next = Clock::now() + view.Interval();
  while (WaitUntil(next)) {
    const Clock::time_point tick = Clock::now();
    core->Tick();
    next = view.TakeRestart().value_or(tick) + view.Interval();
  }
  return 0;
}

}  // namespace

std::unique_ptr<attendance::AttendanceTerminal> NetworkBinding(const Options& options) {
  return std::make_unique<attendance::network::NetworkTerminal>(NetworkSettingsOf(options),
                                                                ReportTerminalFailure);
}

void AddServiceOptions(CLI::App& app, Options& options) {
  app.allow_windows_style_options(false);
  app.add_flag("--foreground", options.foreground,
               "Run in the foreground, as a service manager starts it (required)")
      ->required();
  app.add_flag("--once", options.once, "Run one download cycle at once, then end");
  app.add_option("--program-folder", options.program_folder,
                 "Folder of dbcon.dll, RelayHub.exe and Rec (default: the program's folder)");
  // From the environment too, so that the key need not stand on a command line others can read.
  app.add_option("--comm-key", options.comm_key,
                 "Communication key of the network terminals (default 0: none)")
      ->envname("HRM_TERMINAL_COMM_KEY");
  app.add_option("--key-text", options.key_text,
                 "Key text dbcon.dll was enciphered with (default: DBCON_KEY_TEXT, else the "
                 "built-in one)");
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
  // Settings by file, "name = value" a line: any long option of the program by its name, e.g.
  // "parallel = 16". The command line wins over the file.
  app.set_config("--config", "", "Read settings from this file, a line NAME = VALUE each")
      ->check(CLI::ExistingFile);
  app.allow_config_extras(CLI::config_extras_mode::error);
}

void AddLiveOption(CLI::App& app, Options& options) {
  app.add_flag("--live", options.live,
               "Keep every TCP/IP terminal registered for punches and store each one as it comes "
               "(a live copy under Rec); the scheduled download of such a terminal runs in its "
               "session and stores no punch twice")
      ->excludes("--parallel");
}

int ServiceMain(CLI::App& app, Options& options, int argc, char** argv, const MakeBinding& make) {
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
    return Run(options, make);
  } catch (const std::exception& e) {
    std::cerr << app.get_name() << ": " << platform::ToConsole(e.what()) << std::endl;
    return kStartFailed;
  }
}

}  // namespace punchfetchsvc
