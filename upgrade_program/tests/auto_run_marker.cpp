// A program for AutoRunApps in tests: leaves "<its own path>.ran" holding the folder it was
// started in (UTF-16), and ends.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t path[MAX_PATH] = {};
  wchar_t folder[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) return 1;
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  const HANDLE marker = CreateFileW((std::wstring(path) + L".ran").c_str(), GENERIC_WRITE, 0,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(marker, folder, length * sizeof(wchar_t), &written, nullptr);
  CloseHandle(marker);
  return 0;
}
