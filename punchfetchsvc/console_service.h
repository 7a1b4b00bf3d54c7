// The Linux download service's command line and run loop, shared by punchfetchsvc and the demo
// program that plays terminals from files: only the terminal binding differs.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "attendance/terminal/attendance_terminal.h"

namespace punchfetchsvc {

struct Options {
  bool foreground = false;
  bool once = false;
  std::string program_folder;
  std::uint32_t comm_key = 0;
  bool udp = false;
  int terminal_timeout_ms = 5000;
  int parallel = 1;
  std::string key_text;
  bool live = false;
};

// Makes a terminal binding from the options: once for the program, once per parallel worker.
using MakeBinding =
    std::function<std::unique_ptr<attendance::AttendanceTerminal>(const Options& options)>;

// The terminals' network protocol with the options' settings, giving up on a stop request.
std::unique_ptr<attendance::AttendanceTerminal> NetworkBinding(const Options& options);

// Adds the service's options to `app`; a program adds its own before ServiceMain.
void AddServiceOptions(CLI::App& app, Options& options);
// Adds --live: every "TCP/IP" terminal kept registered for punches over the network protocol.
void AddLiveOption(CLI::App& app, Options& options);

// Parses the command line (--help and bad usage end here), ends on SIGTERM or SIGINT, and runs
// the download core over `make`'s terminals: once, or a tick 51 seconds after the previous one.
// In live mode the sessions reach their terminals over the network protocol.
// The exit status: 0 stopped (or after --once), 1 the start-up connection failed, 2 bad usage.
int ServiceMain(CLI::App& app, Options& options, int argc, char** argv, const MakeBinding& make);

}  // namespace punchfetchsvc
