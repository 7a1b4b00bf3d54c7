// Parses a tool's command line as UTF-8 on every platform (Windows: from the wide command line).
#pragma once

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/console_text.h"

namespace tools {

inline void ParseArguments(CLI::App& app, int argc, char** argv) {
  std::vector<std::string> arguments = platform::Utf8Arguments(argc, argv);
  // CLI11 takes the arguments last first, without the program name.
  std::reverse(arguments.begin(), arguments.end());
  if (!arguments.empty()) arguments.pop_back();
  app.parse(arguments);
}

}  // namespace tools
