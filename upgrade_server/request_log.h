// One line per request on standard error, whole lines even when connections write at once.
#pragma once

#include <string>
#include <string_view>

namespace upgrade_server {

// Writes "upgrade-server: " + line + newline as one write.
void LogLine(const std::string& line);

// A client's name (ANSI bytes) made safe for the log: UTF-8, control bytes as \xNN.
std::string Printable(std::string_view ansi);

}  // namespace upgrade_server
