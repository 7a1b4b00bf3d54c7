// Standard-error log of the server.
#include "upgrade_server/request_log.h"

#include <cstdio>
#include <mutex>

#include "platform/codepage.h"
#include "server_support/log_text.h"

namespace upgrade_server {

void LogLine(const std::string& line) {
  // One mutex for all callers, so lines from different threads do not mix.
  static std::mutex mutex;
  const std::string whole = "upgrade-server: " + line + "\n";
  std::lock_guard lock(mutex);
  std::fwrite(whole.data(), 1, whole.size(), stderr);
  std::fflush(stderr);
}

std::string Printable(std::string_view ansi) {
  // Conversion comes first, so the escaping sees UTF-8 and not code page bytes.
  return server_support::EscapeControls(platform::AnsiToUtf8(ansi));
}

}  // namespace upgrade_server
