// Standard-error log of the server.
#include "upgrade_server/request_log.h"

#include <cstdio>
#include <mutex>

#include "platform/codepage.h"

namespace upgrade_server {

void LogLine(const std::string& line) {
  static std::mutex mutex;
  const std::string whole = "upgrade-server: " + line + "\n";
  std::lock_guard lock(mutex);
  std::fwrite(whole.data(), 1, whole.size(), stderr);
  std::fflush(stderr);
}

std::string Printable(std::string_view ansi) {
  std::string escaped;
  for (const char c : platform::AnsiToUtf8(ansi)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      escaped += "\\x";
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0xF];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace upgrade_server
