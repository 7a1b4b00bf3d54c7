// punchfetchsvc-sim: the Linux download service with every terminal played from the files of a
// folder, for the demo and the tests where no terminal is at hand.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "punchfetchsvc/console_service.h"
#include "sim/terminal/terminal_folder.h"

int main(int argc, char** argv) {
  CLI::App app{
      "Runs punchfetchsvc's download with every terminal played from the terminal files of a "
      "folder (demo, tests).\nExit status: 0 stopped by SIGTERM or SIGINT (or after --once), 1 "
      "the start-up connection failed, 2 bad usage.",
      "punchfetchsvc-sim"};
  punchfetchsvc::Options options;
  std::string folder;
  punchfetchsvc::AddServiceOptions(app, options);
  app.add_option("--terminal-folder", folder, "Folder of the terminal files (required)")
      ->required();
  // Each parallel worker reads the folder on its own.
  return punchfetchsvc::ServiceMain(app, options, argc, argv, [&folder](const auto&) {
    return std::make_unique<sim::TerminalFolder>(folder);
  });
}
