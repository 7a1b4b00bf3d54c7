// A server program that also runs as a Windows service: its switches, its settings from the
// service's registry key and its log lines in the event log.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ServiceProgram {
  // The service's name, also its source in the event log, and what the service list shows.
  std::string name;
  std::string display_name;
  std::string description;
  // The subcommand the service runs ("serve").
  std::string command;
  // The program's command line without the program name: its exit status.
  std::function<int(const std::vector<std::string>& args)> run;
  // Ends a run of `command`; from any thread, also before the run has begun.
  std::function<void()> request_stop;
  // Has the run of `command` call the function given once it serves.
  std::function<void(std::function<void()>)> on_started;
};

// The account the servers' services run under: no rights beyond a user's, nothing on the network
// but an anonymous caller's.
inline constexpr char kServiceAccount[] = "NT AUTHORITY\\LocalService";

// Windows: /INSTALL or /UNINSTALL (either with /SILENT; / or -, any case) register the service
// under kServiceAccount (a registered one is pointed at this program, its settings kept) or remove
// it; /NEWSECRET FILE creates FILE holding a random password,
// readable by the service's account and administrators alone (an existing FILE is kept); without
// arguments the program is the service: `command` with one `--NAME VALUE` for each value of the
// key HKLM\SYSTEM\CurrentControlSet\Services\NAME\Parameters (text or DWORD), its standard error
// going to the event log line by line, the last line of a failed run as an error. Returns the
// exit status when one of these was meant; nullopt when the program goes on with its command
// line. POSIX: always nullopt.
std::optional<int> RunServiceProgram(int argc, char** argv, const ServiceProgram& program);

// A server's main: RunServiceProgram, else `program.run` with the command line.
int RunServerMain(int argc, char** argv, const ServiceProgram& program);

}  // namespace platform
