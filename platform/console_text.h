// Text at a command-line tool's edges: UTF-8 inside; Windows speaks its console's ANSI code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// main()'s arguments as UTF-8. Windows: read again from the wide command line, so characters
// outside the ANSI code page survive; POSIX: as given (the locale is UTF-8).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// UTF-8 to what the console shows, and a line read from the console back to UTF-8.
// Windows: the ANSI code page; POSIX: unchanged.
std::string ToConsole(std::string_view utf8);
std::string FromConsole(std::string_view text);

// A UTF-8 path for std::filesystem and the standard streams on every platform, and back.
std::filesystem::path Utf8Path(std::string_view utf8);
std::string PathUtf8(const std::filesystem::path& path);

}  // namespace platform
