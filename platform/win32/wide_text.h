// UTF-8 texts and paths of the core become the wide strings of the Win32 "W" functions only here.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

}  // namespace platform::win32
