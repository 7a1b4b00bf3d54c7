// terminal-sim: checks, shows and finds the INI files that describe simulated terminals, and serves
// one over the terminals' network protocol.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "platform/console_text.h"
#include "sim/terminal/network_server.h"
#include "sim/terminal/terminal_folder.h"
#include "tools/common/parse_arguments.h"

namespace {

constexpr int kNoTerminal = 1;
constexpr int kFailure = 2;

// One line about a good file: how it is reached and what it holds.
std::string Summary(const sim::TerminalFile& file) {
  std::string text(sim::LinkTypeText(file.link.type));
  if (file.link.type == sim::LinkType::kNetwork) text += " " + file.link.address;
  if (file.link.type != sim::LinkType::kUsb) text += " port " + std::to_string(file.link.port);
  const auto& terminal = file.terminal;
  text += ", machine " + std::to_string(terminal.machine_number);
  text += terminal.mode == attendance::EnrolmentMode::kText ? ", text" : ", number";
  return text + " enrolment, " + std::to_string(terminal.punches.size()) + " punches";
}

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

int Show(const std::string& path) {
  const auto file = sim::ParseTerminalFile(path, sim::ReadTerminalFileText(path));
  std::cout << platform::ToConsole(sim::FormatTerminalFile(file));
  return 0;
}

int Find(const std::string& folder, const std::string& type, const sim::LinkRequest& base) {
  sim::LinkRequest request = base;
  request.type = type == "RS232/RS485" ? sim::LinkType::kSerial
                 : type == "TCP/IP"    ? sim::LinkType::kNetwork
                                       : sim::LinkType::kUsb;
  const auto entries = sim::ReadTerminalFolder(folder);
  const sim::TerminalFileEntry* entry = sim::FindTerminal(entries, request);
  if (entry == nullptr) {
    std::cout << "no terminal answers\n";
    return kNoTerminal;
  }
  std::cout << platform::ToConsole(entry->path) << '\n';
  return 0;
}

struct ServeSettings {
  std::string listen = "127.0.0.1:4370";
  std::string path;
  std::uint32_t comm_key = 0;
  std::size_t layout = 40;
  std::size_t direct_limit = sim::ServeOptions{}.direct_limit;
  std::size_t free_sizes = sim::ServeOptions{}.free_sizes;
  int packet_gap_ms = 0;
  std::string misbehave = "none";
  bool udp_only = false;
};

sim::NetworkTerminalServer* serving = nullptr;

extern "C" void StopServing(int) {
  if (serving != nullptr) serving->Stop();
}

int Serve(const ServeSettings& settings) {
  const auto colon = settings.listen.rfind(':');
  if (colon == std::string::npos) {
    std::cerr << "terminal-sim: --listen takes ADDRESS:PORT\n";
    return kFailure;
  }
  const auto file = sim::ParseTerminalFile(settings.path, sim::ReadTerminalFileText(settings.path));
  sim::ServeOptions options;
  options.comm_key = settings.comm_key;
  options.layout = static_cast<attendance::network::RecordLayout>(settings.layout);
  options.direct_limit = settings.direct_limit;
  options.free_sizes = settings.free_sizes;
  options.tcp = !settings.udp_only;
  options.packet_gap = std::chrono::milliseconds(settings.packet_gap_ms);
  for (const auto& [name, misbehaviour] : sim::MisbehaviourNames())
    if (name == settings.misbehave) options.misbehaviour = misbehaviour;
  const std::string address = settings.listen.substr(0, colon);
  const auto port = static_cast<std::uint16_t>(std::stoi(settings.listen.substr(colon + 1)));
  sim::NetworkTerminalServer server(address, port, file.terminal, options);
  std::cout << "listening on " << address << ":" << server.Port() << std::endl;
  serving = &server;
  std::signal(SIGTERM, StopServing);
  std::signal(SIGINT, StopServing);
  server.Run();
  serving = nullptr;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Checks, shows and finds the INI files that describe simulated attendance terminals, and "
      "serves one over the terminals' network protocol.\n"
      "Exit status: 0 done, 1 no terminal answers (find), 2 a bad file or bad usage.",
      "terminal-sim"};
  app.require_subcommand(1);
  app.allow_windows_style_options(false);

  std::vector<std::string> paths;
  CLI::App* check = app.add_subcommand("check", "Check each FILE; one line per file");
  check->add_option("FILE", paths, "Terminal files")->required();

  std::string path;
  CLI::App* show = app.add_subcommand("show", "Write FILE back with every setting spelled out");
  show->add_option("FILE", path, "Terminal file")->required();

  std::string folder, type;
  sim::LinkRequest request;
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
  for (const auto& entry : sim::MisbehaviourNames()) misbehaviour_names.push_back(entry.first);
  CLI::App* serve = app.add_subcommand(
      "serve", "Serve FILE's terminal over the network protocol (TCP and UDP) until stopped");
  serve->add_option("FILE", serve_settings.path, "Terminal file")->required();
  serve->add_option("--listen", serve_settings.listen, "ADDRESS:PORT (port 0: a free one)")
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
      ->add_option("--misbehave", serve_settings.misbehave,
                   "Fail once as a broken or hostile terminal does (see README)")
      ->check(CLI::IsMember(misbehaviour_names));

  try {
    tools::ParseArguments(app, argc, argv);
  } catch (const CLI::Success& e) {  // --help
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kFailure;
  }

  try {
    if (check->parsed()) return Check(paths);
    if (show->parsed()) return Show(path);
    if (serve->parsed()) return Serve(serve_settings);
    return Find(folder, type, request);
  } catch (const std::exception& e) {
    std::cerr << "terminal-sim: " << platform::ToConsole(e.what()) << '\n';
    return kFailure;
  }
}
