// Windows: arguments from the wide command line, console text in the ANSI code page.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/codepage.h"
#include "platform/console_text.h"
#include "platform/win32/wide_text.h"

namespace platform {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) {
    const std::wstring_view argument(wide[i]);
    arguments.push_back(win32::Narrow(argument));
  }
  LocalFree(wide);
  return arguments;
}

std::string ToConsole(std::string_view utf8) {
  return Utf8ToAnsi(utf8);
}
std::string FromConsole(std::string_view text) {
  return AnsiToUtf8(text);
}

}  // namespace platform
