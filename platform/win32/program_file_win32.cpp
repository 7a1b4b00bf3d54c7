// The running program's path from GetModuleFileNameW, whose buffer grows until the path fits, and
// its folder.
#include <windows.h>

#include <string>

#include "platform/program_file.h"
#include "platform/win32/wide_text.h"

namespace platform {

std::string ProgramFile() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return win32::Narrow(path);
    }
    path.resize(path.size() * 2);  // truncated: the path is longer than the buffer
  }
}

std::string ProgramFolder() {
  const std::string program = ProgramFile();
  return program.substr(0, program.find_last_of("\\/") + 1);  // empty without a separator
}

}  // namespace platform
