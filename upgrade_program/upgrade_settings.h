// The upgrade program's settings (the six it always had and PublicKey): from its command line or
// from its settings file, never mixed, and the values the window takes from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace upgrade_program {

struct UpgradeSettings {
  std::string AppName;
  std::string ServerHost;
  std::string ServerPort;
  std::string AutoExit;
  std::string AutoUpgrade;
  std::string AutoRunApps;
  std::string PublicKey;  // the site's public key file; empty: lists are taken unsigned
};

inline constexpr char kSettingsSection[] = "UpgradeConfig";

// Items of the form -Name=Value (names matched without regard to letter case, the value after the
// first '=', the first occurrence counting); other items are ignored, absent options are empty.
UpgradeSettings SettingsFromCommandLine(const std::vector<std::string>& arguments);
// Section UpgradeConfig of the ini file, with its defaults for absent keys.
UpgradeSettings SettingsFromFile(const std::string& settings_file);

// The executable's path with its last four characters (".exe") replaced by ".ini".
std::string SettingsFileOf(const std::string& program_file);
// The executable's folder, ending in a separator.
std::string FolderOf(const std::string& program_file);
// The start-up box's text when there is neither a command line nor a settings file.
std::string MissingSettingsText(const std::string& settings_file);

// ServerPort: an integer, or 9001.
int32_t PortSetting(const std::string& text);
// AutoExit, AutoUpgrade: "true" in any letter case.
bool IsTrue(const std::string& text);
// AutoRunApps as delimited text: '|' separates, and so do blanks and control characters outside
// double quotes; "" inside quotes is one quote; a '|' at the very end adds an empty item.
std::vector<std::string> SplitAutoRunApps(const std::string& text);

}  // namespace upgrade_program
