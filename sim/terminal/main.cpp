// terminal-sim: checks, shows and finds the INI files that describe simulated terminals, and serves
// one, or a folder of them, over the terminals' network protocol.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/console_text.h"
#include "sim/terminal/network_server.h"
#include "sim/terminal/terminal_folder.h"
#include "tools/common/parse_arguments.h"

namespace {

// Command-line front of the terminal simulator, with one function per subcommand. main binds every
// option to a local variable, parses once and calls Check, Show, Find or Serve, whose return value
// becomes the exit status. Serve goes through ServedFiles, which reads the files, and OptionsFor,
// which joins the command-line settings with what each file says. Values limited by the option
// validators in main are used further down without another check. Exceptions that reach main are
// printed to standard error and end with kFailure.
constexpr int kNoTerminal = 1;
constexpr int kFailure = 2;

// One line about a good file: how it is reached and what it holds.
std::string Summary(const sim::TerminalFile& file) {
  // The address is shown only for network links, and the port for network and serial ones; a USB
  // link shows just its kind.
  std::string text(sim::LinkKindText(file.link.type));
  if (file.link.type == sim::LinkKind::kNetwork) text += " " + file.link.address;
  if (file.link.type != sim::LinkKind::kUsb) text += " port " + std::to_string(file.link.port);
  const auto& terminal = file.terminal;
  text += ", machine " + std::to_string(terminal.machine_number);
  // Only the first half of the phrase is chosen here; the return line adds " enrolment", which
  // gives ", text enrolment" or ", number enrolment".
  text += terminal.mode == sim::EnrolmentMode::kText ? ", text" : ", number";
  return text + " enrolment, " + std::to_string(terminal.punches.size()) + " punches";
}

// Parses the file and formats the result, so the output comes from the parsed settings and not
// from the file's own text. A file that does not parse leaves by exception, which main turns into
// kFailure.
int Show(const std::string& path) {
  const auto file = sim::ParseTerminalFile(path, sim::ReadTerminalFileText(path));
  std::cout << platform::ToConsole(sim::FormatTerminalFile(file));
  return 0;
}

// Completes the request from the command line with its link kind and lets FindTerminal pick among
// the folder's entries. Finding nothing is an ordinary answer: it goes to standard output with
// status 1, apart from the failures that give 2.
int Find(const std::string& folder, const std::string& type, const attendance::TerminalLink& base) {
  attendance::TerminalLink request = base;
  // The validator on --type lets through three texts only, so the last branch stands for "USB".
  request.kind = type == "RS232/RS485" ? sim::LinkKind::kSerial
                 : type == "TCP/IP"    ? sim::LinkKind::kNetwork
                                       : sim::LinkKind::kUsb;
  const auto entries = sim::ReadTerminalFolder(folder);
  // The entry points into `entries`, which therefore has to stay alive until the path is printed.
  const sim::TerminalFileEntry* entry = sim::FindTerminal(entries, request);
  if (entry == nullptr) {
    std::cout << "no terminal answers\n";
    return kNoTerminal;
  }
  std::cout << platform::ToConsole(entry->path) << '\n';
  return 0;
}

// Targets of the serve options. The initial values are also the defaults that the help shows for
// options with capture_default_str, so changing one here changes both.
struct ServeSettings {
  std::string listen = "127.0.0.1:4370";
  std::string path;
  std::string folder;
  std::uint32_t comm_key = 0;
  std::size_t layout = 40;
  // Taken from a default ServeOptions so that the command line and the library cannot drift apart.
  std::size_t direct_limit = sim::ServeOptions{}.direct_limit;
  std::size_t free_sizes = sim::ServeOptions{}.free_sizes;
  int packet_gap_ms = 0;
  std::string misbehave;  // empty: each terminal as its file says
  bool udp_only = false;
  std::string press;
  std::size_t event_layout = 32;
  bool one_connection = false;
};

// What is served: FILE alone (named by nobody in its line), or every file of the folder, each
// named by its file name.
struct Served {
  std::string name;
  sim::TerminalFile file;
};

// Gives either one unnamed entry or one per file of the folder, never an empty list: a folder
// without terminal files throws, so Serve has something to listen for.
std::vector<Served> ServedFiles(const ServeSettings& settings) {
  std::vector<Served> served;
  if (settings.folder.empty()) {
    served.push_back(
        {"", sim::ParseTerminalFile(settings.path, sim::ReadTerminalFileText(settings.path))});
    return served;
  }
  // The entries belong to a temporary list that lives as long as the loop, so each parsed file can
  // be moved out instead of copied.
  for (auto& entry : sim::ReadTerminalFolder(settings.folder))
    served.push_back(
        {std::filesystem::path(entry.path).filename().string(), std::move(entry.file)});
  if (served.empty())
    throw std::runtime_error(settings.folder + " holds no terminal files (*.ini)");
  return served;
}

// Built once for each terminal, because the misbehaviour can differ from file to file while
// everything else comes from the command line.
sim::ServeOptions OptionsFor(const ServeSettings& settings, const sim::TerminalFile& file) {
  sim::ServeOptions options;
  options.comm_key = settings.comm_key;
  // The cast checks nothing; the value is a real layout because --layout accepts only 8, 16 and
  // 40. A new size has to be added to that list as well. The same holds for event_layout below and
  // its own list.
  options.layout = static_cast<attendance::network::RecordLayout>(settings.layout);
  options.direct_limit = settings.direct_limit;
  options.free_sizes = settings.free_sizes;
  options.tcp = !settings.udp_only;
  options.packet_gap = std::chrono::milliseconds(settings.packet_gap_ms);
  options.event_layout = static_cast<attendance::network::EventLayout>(settings.event_layout);
  options.one_connection = settings.one_connection;
  // A --misbehave name replaces the setting of every file served. Dereferencing the lookup relies
  // on the option accepting only names listed by MisbehaviourNames.
  options.misbehaviour =
      settings.misbehave.empty() ? file.misbehaviour : *sim::MisbehaviourNamed(settings.misbehave);
  return options;
}

int Serve(const ServeSettings& settings) {
  std::vector<sim::NamedTerminal> terminals;
  for (Served& served : ServedFiles(settings)) {
    const sim::ServeOptions options = OptionsFor(settings, served.file);
    // Only the terminal is moved out of the served file; its name is copied, and the options were
    // worked out before.
    terminals.push_back({served.name, std::move(served.file.terminal), options});
  }
  // Blocks while the terminals are served; the success status is returned only after that.
  sim::ServeUntilSignalled(
      settings.listen, std::move(terminals),
      [](const std::string& line) {
        std::cerr << "terminal-sim: " + platform::ToConsole(line) + "\n" << std::flush;
      },
      settings.press);
  return 0;
}

// Goes through all the paths even when some are bad: a TerminalFileError is reported and
// remembered in the status, so one good and one bad file give one line on each stream and status
// 2. Any other exception ends the run at once and is handled in main.
int Check(const std::vector<std::string>& paths) {
  int status = 0;
  for (const auto& path : paths) {
    try {
      const auto file = sim::ParseTerminalFile(path, sim::ReadTerminalFileText(path));
      std::cout << platform::ToConsole(path + ": ok, " + Summary(file)) << '\n';
    } catch (const sim::TerminalFileError& e) {
      std::cerr << "terminal-sim: " << platform::ToConsole(e.what()) << '\n';
      status = kFailure;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Checks, shows and finds the INI files that describe simulated attendance terminals, and "
      "serves one over the terminals' network protocol.\n"
      "Exit status: 0 done, 1 no terminal answers (find), 2 a bad file or bad usage.",
      "terminal-sim"};
  // Exactly one subcommand must be given, which is what lets the code after the parse treat find
  // as the remaining case.
  app.require_subcommand(1);
  // Keeps an argument such as "/data/a.ini" from being read as an option on Windows. Subcommands
  // take this setting over when they are created, so it has to come before the add_subcommand
  // calls.
  app.allow_windows_style_options(false);

  std::vector<std::string> paths;
  CLI::App* check = app.add_subcommand("check", "Check each FILE; one line per file");
  check->add_option("FILE", paths, "Terminal files")->required();

  std::string path;
  CLI::App* show = app.add_subcommand("show", "Write FILE back with every setting spelled out");
  show->add_option("FILE", path, "Terminal file")->required();

  std::string folder, type;
  // Address, port and machine number are written straight into the request; its kind is set later
  // in Find from --type.
  attendance::TerminalLink request;
  CLI::App* find =
      app.add_subcommand("find", "Name the file of FOLDER that answers an open of this kind");
  find->add_option("FOLDER", folder, "Folder of terminal files")->required();
  find->add_option("--type", type, "Connection type")
      ->required()
      ->check(CLI::IsMember({"RS232/RS485", "TCP/IP", "USB"}));
  find->add_option("--address", request.address, "Network address (TCP/IP)");
  find->add_option("--port", request.port, "TCP port or serial port number");
  find->add_option("--machine", request.machine_number, "Machine number (RS232/RS485, USB)");

  ServeSettings serve_settings;
  std::vector<std::string> misbehaviour_names;
  // The accepted names come from the simulator's own table, so a name added there is accepted by
  // --misbehave without a change here.
  for (const auto& entry : sim::MisbehaviourNames()) misbehaviour_names.push_back(entry.first);
  CLI::App* serve = app.add_subcommand(
      "serve",
      "Serve FILE's terminal, or every terminal file of --folder DIR each on its own port, over "
      "the network protocol (TCP and UDP) until stopped. Prints \"listening on ADDRESS:PORT\" "
      "for FILE, \"listening on ADDRESS:PORT for NAME\" for each file NAME of DIR");
  // Not marked as required, since --folder can take its place; main checks after parsing that one
  // of the two was given.
  serve->add_option("FILE", serve_settings.path, "Terminal file");
  // The exclusion looks FILE up by name among the options already added, so FILE has to be
  // registered first.
  serve
      ->add_option("--folder", serve_settings.folder,
                   "Serve every *.ini file of this folder, each keeping its own state")
      ->excludes("FILE");
  serve
      ->add_option("--listen", serve_settings.listen,
                   "ADDRESS:PORT (port 0: a free one for each terminal; with --folder the files "
                   "take PORT, PORT + 1, ... in name order)")
      ->capture_default_str();
  serve->add_option("--comm-key", serve_settings.comm_key, "Communication key (0: none)");
  serve->add_option("--layout", serve_settings.layout, "Record size: 8, 16 or 40")
      ->check(CLI::IsMember({8, 16, 40}))
      ->capture_default_str();
  serve
      ->add_option("--direct-limit", serve_settings.direct_limit,
                   "Tables up to this many bytes come at once, larger ones in chunks")
      ->capture_default_str();
  serve
      ->add_option("--free-sizes", serve_settings.free_sizes,
                   "Data bytes of the free-sizes reply: 92 (face counters) or 80 (older firmware)")
      ->check(CLI::Range(std::size_t{80}, std::size_t{1024}))
      ->capture_default_str();
  serve->add_flag("--udp-only", serve_settings.udp_only,
                  "Serve UDP only: clients that try TCP first are refused and take UDP");
  serve
      ->add_option("--packet-gap-ms", serve_settings.packet_gap_ms,
                   "Pause between two packets sent (over UDP: of one answer)")
      ->check(CLI::Range(0, 10000));
  serve
      ->add_option("--press", serve_settings.press,
                   "Press punches from the lines of this file or FIFO: \"CARD [YYYY-MM-DD "
                   "HH:MM:SS]\" (default time: now), with --folder \"NAME CARD [...]\"; each "
                   "is kept in the terminal's log and sent to the clients registered for events, "
                   "or refused while the terminal is disabled")
      ->check(CLI::ExistingPath);
  serve
      ->add_option("--event-layout", serve_settings.event_layout,
                   "Size of the punch events sent: 32, 36, 37 or 52 (user id as text), 10, 12 "
                   "or 14 (as a number)")
      ->check(CLI::IsMember({10, 12, 14, 32, 36, 37, 52}))
      ->capture_default_str();
  serve->add_flag("--one-connection", serve_settings.one_connection,
                  "Serve one TCP connection at a time, as many terminals do: another is closed at "
                  "once");
  serve
      ->add_option("--misbehave", serve_settings.misbehave,
                   "Fail once as a broken or hostile terminal does (see README); instead of "
                   "each file's own \"misbehave\" in [failures]")
      ->check(CLI::IsMember(misbehaviour_names));

  // A status comes back when the run should end here, with kFailure passed in for bad usage;
  // otherwise the bound variables are filled and the commands below may use them.
  if (const auto status = tools::ParseOrEndStatus(app, argc, argv, kFailure)) return *status;

  try {
    if (check->parsed()) return Check(paths);
    if (show->parsed()) return Show(path);
    if (serve->parsed()) {
      // The parser rejects FILE together with --folder but accepts neither, so that case is caught
      // here before Serve would try to read an empty path.
      if (serve_settings.path.empty() && serve_settings.folder.empty()) {
        std::cerr << "terminal-sim: serve wants FILE or --folder DIR\n";
        return kFailure;
      }
      return Serve(serve_settings);
    }
    // With one subcommand required and the other three handled above, only find is left.
    return Find(folder, type, request);
  } catch (const std::exception& e) {
    std::cerr << "terminal-sim: " << platform::ToConsole(e.what()) << '\n';
    return kFailure;
  }
}
