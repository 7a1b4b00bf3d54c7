// SysPar.ini read with GetPrivateProfileStringW and written with WritePrivateProfileStringW.
#include "docsnap/win32/profile_settings.h"

#include <windows.h>

#include "docsnap/docsnap_texts.h"
#include "platform/ini_profile.h"
#include "platform/win32/wide_text.h"

namespace docsnap {

using platform::win32::Wide;

std::string ProfileSettings::Read(std::string_view key) {
  return platform::ReadProfileString(file_, std::string(texts::kSettingsSection), std::string(key),
                                     "");
}

void ProfileSettings::Write(std::string_view key, const std::string& value) {
  // A file that does not exist yet is created in the ANSI code page.
  WritePrivateProfileStringW(Wide(texts::kSettingsSection).c_str(), Wide(key).c_str(),
                             Wide(value).c_str(), Wide(file_).c_str());
}

}  // namespace docsnap
