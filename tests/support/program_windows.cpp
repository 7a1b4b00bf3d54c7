// The windows of started programs, found by enumeration and read with bounded messages.
#include "tests/support/program_windows.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/win32/wide_text.h"
#include "tests/support/eventually.h"
#include "tests/support/step.h"
#include "tests/support/windows_waits.h"
#include "tests/support/wine_native_server.h"

namespace test_support {
namespace fs = std::filesystem;
namespace {

using platform::win32::Wide;

// The windows an enumeration passes, collected first: their texts are asked for afterwards, as a
// failed (bounded) ask throws, and nothing may be thrown through the system's callback.
BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

}  // namespace

std::vector<HWND> ChildWindows(HWND parent) {
  std::vector<HWND> windows;
  EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::string WindowName(HWND window) {
  char handle[32];
  std::snprintf(handle, sizeof handle, "%p", static_cast<void*>(window));
  return std::string(handle) + " of class " + platform::win32::Narrow(ClassOf(window));
}

HWND WaitForWindow(DWORD process_id, const std::wstring& caption, DWORD milliseconds) {
  Step("waiting for the window of process " + std::to_string(process_id));
  HWND found = nullptr;
  Eventually(
      [&] {
        std::vector<HWND> windows;
        EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
        for (const HWND window : windows) {
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          if (owner == process_id && WindowText(window) == caption) found = window;
        }
        return found != nullptr;
      },
      static_cast<unsigned long>(milliseconds));
  return found;
}

HWND FindChildByText(HWND parent, const std::wstring& text) {
  for (const HWND window : ChildWindows(parent)) {
    if (WindowText(window) == text) return window;
  }
  return nullptr;
}

HWND FindChildByClass(HWND parent, const std::wstring& window_class) {
  for (const HWND window : ChildWindows(parent)) {
    if (_wcsicmp(ClassOf(window).c_str(), window_class.c_str()) == 0) return window;
  }
  return nullptr;
}

std::wstring WindowText(HWND window) {
  // WM_GETTEXT rather than GetWindowTextW: it reaches the controls of another process too.
  const std::string what = "the window " + WindowName(window) + " to WM_GETTEXT";
  const auto length = SendToWindow(window, WM_GETTEXTLENGTH, 0, 0, what);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto copied =
      SendToWindow(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), what);
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

std::string TestLogFolder() {
  const std::string folder = WinePath(HRM_TEST_LOG_DIR);
  fs::create_directories(fs::path(Wide(folder)));
  return folder;
}

namespace {

// Clears the flag `all_painted` points to, and ends the enumeration, at a child with an area
// still to paint.
BOOL CALLBACK NoteChildToPaint(HWND child, LPARAM all_painted) {
  if (!GetUpdateRect(child, nullptr, FALSE)) return TRUE;
  *reinterpret_cast<bool*>(all_painted) = false;
  return FALSE;
}

// True when neither the window nor any of its children has an area still to paint.
bool Painted(HWND window) {
  if (GetUpdateRect(window, nullptr, FALSE)) return false;
  bool painted = true;
  EnumChildWindows(window, NoteChildToPaint, reinterpret_cast<LPARAM>(&painted));
  return painted;
}

// The window drawn afresh before its picture is taken: a picture taken right after a change
// would otherwise show what was there before. Bounded: a window that never finishes painting is
// pictured as it is.
void AwaitRepaint(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  Eventually([window] { return Painted(window); }, 5000UL);
  Sleep(200);  // Wine hands a painted window's surface to the display a moment later
}

}  // namespace

bool SaveWindowPicture(HWND window, const std::string& path) {
  AwaitRepaint(window);
  RECT area;
  if (!GetWindowRect(window, &area)) return false;
  const int width = area.right - area.left, height = area.bottom - area.top;
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HBITMAP picture = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = SelectObject(memory, picture);
  // From the screen: a window cannot be asked to draw into another process's device context.
  const bool copied =
      BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != FALSE;
  GdiFlush();
  const DWORD row = ((width * 3 + 3) / 4) * 4, image = row * height;
  const BITMAPFILEHEADER file{
      0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + image), 0, 0,
      sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
  std::ofstream out(fs::path(Wide(path)), std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
  out.write(static_cast<const char*>(bits), image);
  SelectObject(memory, old);
  DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return copied && out.good();
}

}  // namespace test_support
