// terminal-sim: checks, shows and finds the INI files that describe simulated terminals.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "platform/console_text.h"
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

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Checks, shows and finds the INI files that describe simulated attendance terminals.\n"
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
    return Find(folder, type, request);
  } catch (const sim::TerminalFileError& e) {
    std::cerr << "terminal-sim: " << platform::ToConsole(e.what()) << '\n';
    return kFailure;
  }
}
