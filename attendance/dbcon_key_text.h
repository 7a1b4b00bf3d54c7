// Where the download programs take the setting DbConKeyText from: their own configuration, else
// the environment, else the built-in text.
#pragma once

#include <string>

namespace attendance {

// The key text (UTF-8): `configured` (a program's option or registry value) when not empty, else
// DBCON_KEY_TEXT when set and not empty, else the built-in DbConKeyText.
std::string ReadDbConKeyText(const std::string& configured = {});

}  // namespace attendance
