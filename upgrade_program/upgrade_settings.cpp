// Reading the settings and turning their texts into the window's values.
#include "upgrade_program/upgrade_settings.h"

#include <algorithm>
#include <array>

#include "platform/ini_profile.h"
#include "platform/plain_text.h"
#include "upgrade/port_text.h"
#include "upgrade_program/upgrade_program_texts.h"

namespace upgrade_program {
namespace {

// Differs from the 9000 that SettingsFromFile supplies for an absent key: an ini file without
// ServerPort gives 9000, while "abc", or a command line without the option, gives 9001.
constexpr int32_t kUnreadablePort = 9001;

// The item of a quoted text starting at `at` (on the opening quote); `at` ends after the closing
// quote, or at the end when there is none.
std::string QuotedItem(const std::string& text, size_t& at) {
  std::string item;
  for (++at; at < text.size(); ++at) {
    if (text[at] != '"') {
      item += text[at];
    } else if (at + 1 < text.size() && text[at + 1] == '"') {
      // A doubled quote stands for one: the second is skipped here and the loop's own step moves
      // past it, so "say ""hi""" yields say "hi".
      item += '"';
      ++at;
    } else {
      // The break skips the loop's increment, so the closing quote is stepped over here; otherwise
      // the caller would take it for the opening of another item.
      ++at;
      break;
    }
  }
  return item;
}

}  // namespace

UpgradeSettings SettingsFromCommandLine(const std::vector<std::string>& arguments) {
  UpgradeSettings settings;
  const std::array<std::pair<const char*, std::string*>, 7> options = {{
      {"-appname", &settings.AppName},
      {"-serverhost", &settings.ServerHost},
      {"-serverport", &settings.ServerPort},
      {"-autoexit", &settings.AutoExit},
      {"-autoupgrade", &settings.AutoUpgrade},
      {"-autorunapps", &settings.AutoRunApps},
      {"-publickey", &settings.PublicKey},
  }};
  std::array<bool, options.size()> seen{};
  for (const std::string& argument : arguments) {
    const size_t equals = argument.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = platform::AsciiLower(argument.substr(0, equals));
    for (size_t i = 0; i < options.size(); ++i) {
      if (seen[i] || name != options[i].first) continue;
      *options[i].second = argument.substr(equals + 1);
      seen[i] = true;
    }
  }
  return settings;
}

UpgradeSettings SettingsFromFile(const std::string& settings_file) {
  const auto read = [&](const char* key, const char* fallback) {
    return platform::ReadProfileString(settings_file, kSettingsSection, key, fallback);
  };
  return {read("AppName", texts::kDesignedCaption),
          read("ServerHost", "127.0.0.1"),
          read("ServerPort", "9000"),
          read("AutoExit", "False"),
          read("AutoUpgrade", "False"),
          read("AutoRunApps", ""),
          read("PublicKey", "")};
}

std::string SettingsFileOf(const std::string& program_file) {
  // The min keeps the subtraction from wrapping below zero: a path shorter than four characters
  // becomes just ".ini".
  return program_file.substr(0, program_file.size() - std::min<size_t>(4, program_file.size())) +
         ".ini";
}

std::string FolderOf(const std::string& program_file) {
  const size_t separator = program_file.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : program_file.substr(0, separator + 1);
}

std::string MissingSettingsText(const std::string& settings_file) {
  // The folder's length is where the bare name starts; without a separator it is 0 and the whole
  // text is kept.
  return std::string(texts::kMissingSettingsHead) +
         settings_file.substr(FolderOf(settings_file).size()) + texts::kMissingSettingsTail;
}

int32_t PortSetting(const std::string& text) {
  return upgrade::PortFromText(text, kUnreadablePort);
}

bool IsTrue(const std::string& text) {
  return platform::AsciiLower(text) == "true";
}

std::vector<std::string> SplitAutoRunApps(const std::string& text) {
  std::vector<std::string> items;
  size_t at = 0;
  const auto skip_blanks = [&] {
    while (at < text.size() && platform::IsBlank(text[at])) ++at;
  };
  skip_blanks();
  // Each pass starts on a non-blank character and adds one item. On a '|' the unquoted branch
  // takes zero characters and adds an empty item, then the bar is consumed below, so the loop
  // still advances: "a||b" gives a, "", b.
  while (at < text.size()) {
    if (text[at] == '"') {
      items.push_back(QuotedItem(text, at));
    } else {
      // A quote inside an unquoted item is an ordinary character, so a"b c" splits at the blank
      // into a"b and c".
      const size_t start = at;
      while (at < text.size() && !platform::IsBlank(text[at]) && text[at] != '|') ++at;
      items.push_back(text.substr(start, at - start));
    }
    skip_blanks();
    if (at < text.size() && text[at] == '|') {
      // The loop would end after this bar without adding the item behind it. The test comes before
      // blanks are skipped, so "a.exe| " gets no empty item.
      if (at + 1 == text.size()) items.emplace_back();
      ++at;
      skip_blanks();
    }
  }
  return items;
}

}  // namespace upgrade_program
