// Parses a tool's command line as UTF-8 on every platform (Windows: from the wide command line).
#pragma once

#include <CLI/CLI.hpp>
#include <algorithm>
#include <optional>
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

// Parses as ParseArguments does. When the command line ends the program, the status to end with:
// 0 after --help (printed), `usage_status` after a mistake (explained on standard error).
inline std::optional<int> ParseOrEndStatus(CLI::App& app, int argc, char** argv, int usage_status) {
  try {
    ParseArguments(app, argc, argv);
    return std::nullopt;
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return usage_status;
  }
}

}  // namespace tools
