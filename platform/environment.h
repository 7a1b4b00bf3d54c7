// The program's environment variables, as UTF-8 texts.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The variable's value; none when it is not set. POSIX takes the bytes as they are (UTF-8 by the
// locale), Windows reads the wide environment, so a text outside the ANSI code page survives.
std::optional<std::string> EnvironmentVariable(const std::string& name);

}  // namespace platform
