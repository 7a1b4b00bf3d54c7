// Windows programs started and watched from a Windows test under Wine.
#include "tests/e2e/windows_program.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/win32/wide_text.h"
#include "tests/e2e/wine_native_server.h"

namespace e2e {
namespace fs = std::filesystem;
namespace {

using platform::win32::Wide;

// Starts programs, waits for their end, finds their windows and controls, and saves a window's
// picture as a bitmap file. StartedProgram owns the two handles that Start obtains and ends a
// program still running when it is destroyed. The window searches share one pattern: the caller
// fills a WindowSearch, passes its address through the enumeration, and the callback stores the
// first match in it.
std::string CommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string line = "\"" + program + "\"";
  for (const std::string& arg : args) line += " \"" + arg + "\"";
  return line;
}

// CreateProcessW may write into its command line, so it gets a buffer of its own rather than a
// constant string. A failure throws out of the StartedProgram constructor, whose destructor then
// does not run, so no empty handles are closed.
PROCESS_INFORMATION Start(const std::string& program, const std::vector<std::string>& args) {
  std::wstring command = Wide(CommandLine(program, args));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(Wide(program).c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    throw std::runtime_error("cannot start " + program);
  }
  return process;
}

}  // namespace

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& args)
    : process_(Start(program, args)) {}

StartedProgram::~StartedProgram() {
  if (!WaitForExit(0)) {
    TerminateProcess(process_.hProcess, 1);
    // TerminateProcess returns before the process is gone; the wait, at most 10 s, lets it really
    // end before the handles are closed.
    WaitForSingleObject(process_.hProcess, 10000);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

// Zero milliseconds only polls. The code is read after the wait has succeeded, since a running
// process would report STILL_ACTIVE (259) as if it were an exit code.
std::optional<DWORD> StartedProgram::WaitForExit(DWORD milliseconds) {
  if (WaitForSingleObject(process_.hProcess, milliseconds) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

namespace {

// The strings are borrowed and must outlive the enumeration. MatchChild skips a criterion that is
// null and ignores process_id; MatchTopWindow needs both process_id and text.
struct WindowSearch {
  DWORD process_id = 0;
  const std::wstring* text = nullptr;
  const std::wstring* window_class = nullptr;
  HWND found = nullptr;
};

BOOL CALLBACK MatchTopWindow(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // The owner is compared first, so text is requested only from the sought process; a hung window
  // of another program cannot block the search here. TRUE continues the enumeration, FALSE ends
  // it.
  if (owner != search.process_id || WindowText(window) != *search.text) return TRUE;
  search.found = window;
  return FALSE;
}

BOOL CALLBACK MatchChild(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<WindowSearch*>(data);
  if (search.text != nullptr && WindowText(window) != *search.text) return TRUE;
  if (search.window_class != nullptr) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    // Class names are compared without regard to case, so "button" finds "Button".
    if (_wcsicmp(name, search.window_class->c_str()) != 0) return TRUE;
  }
  search.found = window;
  return FALSE;
}

}  // namespace

HWND WaitForWindow(DWORD process_id, const std::wstring& caption, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    WindowSearch search{process_id, &caption};
    EnumWindows(MatchTopWindow, reinterpret_cast<LPARAM>(&search));
    // The search comes before the time test, so a limit of 0 still looks once. The unsigned
    // difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (search.found != nullptr || GetTickCount() - start > milliseconds) return search.found;
    Sleep(50);
  }
}

HWND FindChildByText(HWND parent, const std::wstring& text) {
  WindowSearch search{0, &text};
  // EnumChildWindows also descends into children of children, so nested controls are found.
  EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindChildByClass(HWND parent, const std::wstring& window_class) {
  WindowSearch search{0, nullptr, &window_class};
  EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring WindowText(HWND window) {
  // WM_GETTEXT rather than GetWindowTextW: it reaches the controls of another process too.
  const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  // One more for the terminating null, which WM_GETTEXT counts in the size; the resize below drops
  // it again. "OK" has length 2, needs 3 and ends as 2.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto copied =
      SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

std::string TestLogFolder() {
  const std::string folder = WinePath(HRM_TEST_LOG_DIR);
  fs::create_directories(fs::path(Wide(folder)));
  return folder;
}

bool SaveWindowPicture(HWND window, const std::string& path) {
  RECT area;
  if (!GetWindowRect(window, &area)) return false;
  const int width = area.right - area.left, height = area.bottom - area.top;
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  // A positive height stores the rows bottom-up, as a bitmap file does, so the pixels can be
  // written out unchanged.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HBITMAP picture = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = SelectObject(memory, picture);
  // From the screen: a window cannot be asked to draw into another process's device context.
  const bool copied =
      BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != FALSE;
  // GDI may batch its calls; the copy must be finished before `bits` is read directly.
  GdiFlush();
  // Rows are padded to a multiple of 4 bytes: a width of 5 takes 15 bytes and is stored as 16.
  const DWORD row = ((width * 3 + 3) / 4) * 4, image = row * height;
  const BITMAPFILEHEADER file{
      0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + image), 0, 0,
      sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
  std::ofstream out(fs::path(Wide(path)), std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
  out.write(static_cast<const char*>(bits), image);
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // first.
  SelectObject(memory, old);
  DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return copied && out.good();
}

}  // namespace e2e
