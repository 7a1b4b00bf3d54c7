// The check behind TarnwickUpgradeLib's exports: how many files of the host's folder differ from
// the upgrade server's, as a result code that never raises.
#pragma once

#include <cstdint>
#include <string>

namespace upgrade_check {

// -1: no connection, the request could not be sent, the server answered with an error, or the
// check raised an error. -2: the settings file is missing (settings-driven check only).
// -3: the PublicKey setting of TarnwickUpgrade.ini names a key, and the server's manifest was
// missing, signed by another key, older than one taken before or at odds with the list (or the
// key file cannot be read).
inline constexpr int32_t kCheckFailed = -1;
inline constexpr int32_t kNoSettingsFile = -2;
inline constexpr int32_t kManifestRefused = -3;

inline constexpr char kSettingsFileName[] = "TarnwickUpgrade.ini";
inline constexpr char kSettingsSection[] = "UpgradeConfig";
inline constexpr char kDefaultHost[] = "127.0.0.1";
inline constexpr int32_t kDefaultPort = 9000;

// ServerPort as the library reads it: decimal text or hexadecimal after 0x or 0X, optionally
// signed; anything else, the empty text included, gives 9000.
int32_t ParsePort(const std::string& text);

// Checks the server for the program folder `folder`: the number of differing files, -1, or -3.
// The PublicKey of TarnwickUpgrade.ini in `folder` applies whichever export was called.
int32_t CheckServer(const std::string& folder, const std::string& host, int32_t port) noexcept;

// Reads ServerHost and ServerPort from TarnwickUpgrade.ini in `folder` and checks that server;
// -2 without touching the network when the file is missing.
int32_t CheckWithSettings(const std::string& folder) noexcept;

}  // namespace upgrade_check
