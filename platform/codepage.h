// Conversion to and from the ANSI code page, used only where text leaves or enters in it: DLL
// string arguments, settings files, "A" calls.
#pragma once

#include <cstddef>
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

// Text that came in the code page from outside, whose bytes need not all be valid there: each
// byte that begins no character of the code page is written as \xNN (two upper-case hex digits)
// instead, so that nothing is lost or taken for another character and the result is UTF-8.
std::string AnsiToUtf8Escaped(std::string_view ansi);
// The length in bytes of the character of the code page `ansi` begins with; 0 when its first
// byte begins none there (or it is empty).
std::size_t AnsiCharLength(std::string_view ansi);

}  // namespace platform
