// The library's check: one engine per call, every error turned into a result code.
#include "upgrade_check_lib/upgrade_check.h"

#include <exception>

#include "platform/com_apartment.h"
#include "platform/file_ops.h"
#include "platform/ini_profile.h"
#include "upgrade/port_text.h"
#include "upgrade/signature.h"
#include "upgrade/upgrade_engine.h"
#include "upgrade/upgrade_error.h"

namespace upgrade_check {

int32_t ParsePort(const std::string& text) {
  return upgrade::PortFromText(text, kDefaultPort);
}

int32_t CheckServer(const std::string& folder, const std::string& host, int32_t port) noexcept {
  if (folder.empty()) return kCheckFailed;  // the host's executable could not be found
  try {
    // Host programs written for the library's earlier releases use COM on the calling thread after
    // a check without entering it themselves.
    platform::EnterComApartment();
    upgrade::EngineOptions options;
    const std::string settings = platform::WithSeparator(folder) + kSettingsFileName;
    try {
      options.public_key = upgrade::PublicKeySetting(
          platform::ReadProfileString(settings, kSettingsSection, "PublicKey", ""), folder);
    } catch (const upgrade::UpgradeError&) {
      return kManifestRefused;
    }
    upgrade::TTarnwickUpgrade engine(folder, host, port, options);
    if (engine.CheckForUpdates()) return engine.UpdateCount();
    return engine.RefusedByKey() ? kManifestRefused : kCheckFailed;
  } catch (...) {
    // A malformed list, an unreadable local file, no memory: the host only learns "failed".
    return kCheckFailed;
  }
}

int32_t CheckWithSettings(const std::string& folder) noexcept {
  if (folder.empty()) return kCheckFailed;
  try {
    const std::string settings = platform::WithSeparator(folder) + kSettingsFileName;
    if (!platform::IsFile(settings)) return kNoSettingsFile;
    platform::EnterComApartment();
    const int32_t port =
        ParsePort(platform::ReadProfileString(settings, kSettingsSection, "ServerPort", ""));
    const std::string host =
        platform::ReadProfileString(settings, kSettingsSection, "ServerHost", kDefaultHost);
    return CheckServer(folder, host, port);
  } catch (...) {
    return kCheckFailed;
  }
}

}  // namespace upgrade_check
