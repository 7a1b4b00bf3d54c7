// Conversion to and from the ANSI code page, used only where text leaves or enters in it: DLL
// string arguments, settings files, "A" calls.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Windows: the process's ANSI code page (CP_ACP). POSIX: the code page named by the environment
// variable HRM_ANSI_CODEPAGE (an iconv name), GBK when it is unset. Characters the code page cannot
// hold become '?', as Windows' default conversion does; nothing throws.
std::u16string AnsiToUtf16(std::string_view ansi);
std::string Utf16ToAnsi(std::u16string_view utf16);

std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

}  // namespace platform
