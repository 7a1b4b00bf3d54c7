// UTF-8 paths of the core become wide strings only here, at the Win32 calls.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

std::wstring WidePath(std::string_view utf8);

}  // namespace platform::win32
