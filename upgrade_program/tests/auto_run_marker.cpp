// A program for AutoRunApps in tests: leaves "<its own path>.ran" holding the folder it was
// started in (UTF-16), and ends.
#include <windows.h>

#include <string>

#include "platform/program_file.h"
#include "platform/win32/wide_text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::string path = platform::ProgramFile();
  if (path.empty()) return 1;
  wchar_t folder[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  const HANDLE marker = CreateFileW(platform::win32::Wide(path + ".ran").c_str(), GENERIC_WRITE, 0,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(marker, folder, length * sizeof(wchar_t), &written, nullptr);
  CloseHandle(marker);
  return 0;
}
