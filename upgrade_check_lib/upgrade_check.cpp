// The library's check: one engine per call, every error turned into a result code.
#include "upgrade_check_lib/upgrade_check.h"

#include <charconv>
#include <exception>

#include "platform/file_ops.h"
#include "platform/ini_profile.h"
#include "platform/program_file.h"
#include "upgrade/app_path.h"
#include "upgrade/tarnwick_upgrade.h"

namespace upgrade_check {
namespace {

// The whole text as an integer of `base`, or nothing.
bool ParseWhole(std::string_view text, int base, int64_t& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

int32_t ParsePort(const std::string& text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  // from_chars takes no sign of its own here: one sign, given above, is all a port may carry.
  int64_t value = 0;
  if (digits.empty() || digits.front() == '-' || digits.front() == '+' ||
      !ParseWhole(digits, base, value)) {
    return kDefaultPort;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return kDefaultPort;
  return static_cast<int32_t>(value);
}

int32_t CheckServer(const std::string& folder, const std::string& host, int32_t port) noexcept {
  if (folder.empty()) return kCheckFailed;  // the host's executable could not be found
  try {
    upgrade::SetAppPath(folder);
    upgrade::TTarnwickUpgrade engine(host, port);
    return engine.CheckForUpdates() ? engine.UpdateCount() : kCheckFailed;
  } catch (...) {
    // A malformed list, an unreadable local file, no memory: the host only learns "failed".
    return kCheckFailed;
  }
}

int32_t CheckWithSettings(const std::string& folder) noexcept {
  if (folder.empty()) return kCheckFailed;
  try {
    upgrade::SetAppPath(folder);
    const std::string settings = upgrade::AppPath() + kSettingsFileName;
    if (!platform::IsFile(settings)) return kNoSettingsFile;
    const int32_t port =
        ParsePort(platform::ReadProfileString(settings, kSettingsSection, "ServerPort", ""));
    const std::string host =
        platform::ReadProfileString(settings, kSettingsSection, "ServerHost", kDefaultHost);
    return CheckServer(folder, host, port);
  } catch (...) {
    return kCheckFailed;
  }
}

std::string HostFolder() {
  const std::string program = platform::ProgramFile();
  const size_t separator = program.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : program.substr(0, separator + 1);
}

}  // namespace upgrade_check
