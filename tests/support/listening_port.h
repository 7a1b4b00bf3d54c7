// The port of a started server, from the line it prints first: "listening on ADDRESS:PORT" (an
// IPv6 address in brackets). Tests read it here, scripts through listening_port.sh.
#pragma once

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace test_support {

// Throws std::runtime_error, naming `server` and the line, when the line is not of that form.
inline uint16_t ListeningPort(std::string_view line, const std::string& server) {
  constexpr std::string_view kPrefix = "listening on ";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const size_t colon = line.rfind(':');
  unsigned port = 0;
  const char* end = line.data() + line.size();
  if (line.substr(0, kPrefix.size()) != kPrefix || colon == std::string_view::npos ||
      colon + 1 == line.size() ||
      std::from_chars(line.data() + colon + 1, end, port) != std::from_chars_result{end, {}} ||
      port == 0 || port > 65535) {
    throw std::runtime_error(server + " reported no port: \"" + std::string(line) + "\"");
  }
  return static_cast<uint16_t>(port);
}

}  // namespace test_support
