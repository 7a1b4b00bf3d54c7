// A program for AutoRunApps in tests: leaves "<its own path>.ran" holding the folder it was
// started in, and ends.
#include <windows.h>

#include <fstream>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t path[MAX_PATH] = {};
  wchar_t folder[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) return 1;
  GetCurrentDirectoryW(MAX_PATH, folder);
  std::wofstream(std::wstring(path) + L".ran") << folder;
  return 0;
}
