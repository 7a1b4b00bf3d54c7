// Stands in for RelayHub.exe in the Wine tests: leaves "RelayHub.started" beside itself, so a test
// sees that a download program started it.
#include <windows.h>

#include <string>

#include "platform/program_file.h"
#include "platform/win32/wide_text.h"

int main() {
  const std::wstring path = platform::win32::Wide(platform::ProgramFolder() + "RelayHub.started");
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(file);
  return 0;
}
