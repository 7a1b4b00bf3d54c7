// The download programs' surroundings under Wine, over the native-server harness.
#include "tests/e2e/download_world.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "attendance/dbcon_record.h"
#include "platform/codepage.h"
#include "platform/win32/wide_text.h"
#include "tests/support/windows_waits.h"

namespace e2e {
namespace fs = std::filesystem;
namespace {

using platform::win32::Wide;

// Every part is put in quotes, so paths with spaces stay whole: p.exe with /s becomes "p.exe"
// "/s". Nothing is escaped, so an argument must not contain a quote or end in a backslash.
std::string CommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string line = "\"" + program + "\"";
  for (const std::string& arg : args) line += " \"" + arg + "\"";
  return line;
}

// Returns with the program still running. The process and thread handles belong to the caller, who
// has to close both.
PROCESS_INFORMATION Start(const std::string& program, const std::vector<std::string>& args) {
  // Kept in a variable because CreateProcessW may write into the command line it is given, so it
  // needs a modifiable buffer.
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

// A failed registration does not throw by its exit code: registered_ stays false, and Unregister
// then has nothing to undo. The /s switch keeps regsvr32 from showing a message box that nobody
// would close.
RegisteredComServer::RegisteredComServer(const std::string& dll) : dll_(dll) {
  registered_ = RunWindowsProgram("C:\\windows\\system32\\regsvr32.exe", {"/s", dll_}) == 0;
}

RegisteredComServer::~RegisteredComServer() {
  try {
    Unregister();
  } catch (const std::exception&) {
    // regsvr32 did not end and was ended; a destructor has nobody left to tell
  }
}

// May be called early and again by the destructor; the second call does nothing. If regsvr32
// throws, registered_ is still true and the destructor tries once more.
void RegisteredComServer::Unregister() {
  if (registered_) RunWindowsProgram("C:\\windows\\system32\\regsvr32.exe", {"/s", "/u", dll_});
  registered_ = false;
}

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& args)
    : process_(Start(program, args)) {}

// A program still running is ended with code 1. TerminateProcess only starts the ending, so up to
// ten seconds are given for it; until then the program may hold files open in the test's folder.
StartedProgram::~StartedProgram() {
  if (!WaitForExit(0)) {
    TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, 10000);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

// Empty means that the program had not ended in time; 0 milliseconds just asks. The exit code is
// read only after the wait succeeded, as a running process would give STILL_ACTIVE. The handle
// stays open, so it can be asked again.
std::optional<DWORD> StartedProgram::WaitForExit(DWORD milliseconds) {
  if (WaitForSingleObject(process_.hProcess, milliseconds) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

std::optional<std::string> DownloadWorld::Dataserver() {
  return NativeProgram("dataserver/dataserver");
}

// The order matters: the demo database is created first, then all MAC007 times are cleared, and
// only then does the server open it. A test sets times for the terminal it wants with MakeDue.
// Port 0 lets the system choose a free port.
DownloadWorld::DownloadWorld(const std::string& dataserver, const std::string& tag)
    : folder_(tag), db_(folder_.unix_path() + "/hrm.db") {
  if (RunNativeProgram(dataserver, folder_, {"init-demo", db_}).status != 0) {
    throw std::runtime_error("dataserver init-demo failed");
  }
  Rows("update TIMMAC set MAC007 = ''");
  server_ = std::make_unique<NativeServer>(
      dataserver, folder_,
      NativeServer::Arguments{{"serve", "--db", db_, "--listen", "127.0.0.1:0"}});
  // Both folders must exist beforehand: TextCopies lists Rec and would throw without it, and
  // WriteTerminal opens files but creates no folder.
  fs::create_directories(fs::path(Wide(ProgramFolder() + "Rec")));
  fs::create_directories(fs::path(Wide(TerminalFolder())));
}

DownloadWorld::~DownloadWorld() = default;

// Copies the program into the program folder, replacing an earlier copy, and returns the path to
// start it from.
std::string DownloadWorld::Install(const std::string& program) const {
  const std::string copy = ProgramFolder() + fs::path(Wide(program)).filename().string();
  if (!CopyFileW(Wide(program).c_str(), Wide(copy).c_str(), FALSE)) {
    throw std::runtime_error("cannot copy " + program);
  }
  return copy;
}

// Despite its name, dbcon.dll is written here as a plain data record with the server's address and
// port. Binary mode keeps its bytes unchanged.
void DownloadWorld::WriteSettings(std::uint16_t port) const {
  const std::string bytes = attendance::WriteDbConRecord(
      {"127.0.0.1", port, "", 0}, platform::Utf8ToAnsi(attendance::DbConKeyText));
  std::ofstream(fs::path(Wide(ProgramFolder() + "dbcon.dll")), std::ios::binary) << bytes;
}

void DownloadWorld::WriteTerminal(const std::string& name, const std::string& text) const {
  // TerminalFolder() comes without a closing backslash, unlike ProgramFolder(), so it is added
  // here.
  std::ofstream(fs::path(Wide(TerminalFolder() + "\\" + name)), std::ios::binary) << text;
}

// At 09:30 the field becomes "07:00,09:30,09:31,09:32". The two following minutes keep the
// terminal due when the clock moves on before the program looks.
void DownloadWorld::MakeDue(int mac001) {
  Rows(
      "update TIMMAC set MAC007 = '07:00,' || strftime('%H:%M', 'now', 'localtime') || ',' || "
      "strftime('%H:%M', 'now', 'localtime', '+1 minute') || ',' || "
      "strftime('%H:%M', 'now', 'localtime', '+2 minutes') where MAC001 = " +
      std::to_string(mac001));
}

// Runs any statement through the sqlite3 program; an update gives no rows. The server has the same
// database open, so a lock is waited for up to ten seconds. Output "a|b" and a line end becomes
// one row of two fields.
std::vector<std::vector<std::string>> DownloadWorld::Rows(const std::string& sql) {
  // No value the tests look at holds a '|' or a line end.
  const NativeRun run = RunNativeProgram(
      "/usr/bin/sqlite3", folder_,
      {"-batch", "-noheader", "-separator", "|", "-cmd", ".timeout 10000", db_, sql});
  if (run.status != 0) throw std::runtime_error("sqlite3 failed on: " + sql);
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  for (std::size_t end; (end = run.output.find('\n', start)) != std::string::npos;
       start = end + 1) {
    rows.emplace_back();
    const std::string row = run.output.substr(start, end - start);
    for (std::size_t from = 0;;) {
      const std::size_t cut = row.find('|', from);
      // Without a further '|' the length is larger than what remains, and substr stops at the end
      // of the row. An empty line thus gives one empty field, not none.
      rows.back().push_back(row.substr(from, cut - from));
      if (cut == std::string::npos) break;
      from = cut + 1;
    }
  }
  return rows;
}

std::vector<std::pair<std::string, std::string>> DownloadWorld::TextCopies() const {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::directory_iterator(fs::path(Wide(ProgramFolder() + "Rec")))) {
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(entry.path().filename().string(),
                       std::string(std::istreambuf_iterator<char>(in), {}));
  }
  // A directory is listed in no fixed order; sorting by name lets tests compare the whole list.
  std::sort(files.begin(), files.end());
  return files;
}

namespace {

// The windows an enumeration passes, collected first: their texts are asked for afterwards, as a
// failed (bounded) ask throws, and nothing may be thrown through the system's callback.
BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
  // The pointer is to the vector of the calling function, which is still there because the
  // enumeration ends before that function goes on. Returning FALSE would stop at the first window.
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

}  // namespace

// Finds controls at every depth, not just the direct children of the parent.
std::vector<HWND> ChildWindows(HWND parent) {
  std::vector<HWND> windows;
  EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// Names the window by handle and class for error messages. Its text must not be used: WindowText
// calls this function to describe its own request, and asking a window that does not answer would
// fail again.
std::string WindowName(HWND window) {
  char handle[32];
  std::snprintf(handle, sizeof handle, "%p", static_cast<void*>(window));
  return std::string(handle) + " of class " + platform::win32::Narrow(ClassOf(window));
}

// Looks at least once, then every 50 ms until the time is up, and returns null if no such window
// came. The caption must match exactly.
HWND WaitForWindow(DWORD process_id, const std::wstring& caption, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    for (const HWND window : windows) {
      DWORD owner = 0;
      GetWindowThreadProcessId(window, &owner);
      // The owner is compared first, so windows of other programs are not sent a message and
      // cannot hold up the wait.
      if (owner == process_id && WindowText(window) == caption) return window;
    }
    // The unsigned subtraction stays right when the tick count wraps round to zero.
    if (GetTickCount() - start > milliseconds) return nullptr;
    Sleep(50);
  }
}

HWND FindChildByText(HWND parent, const std::wstring& text) {
  for (const HWND window : ChildWindows(parent)) {
    if (WindowText(window) == text) return window;
  }
  return nullptr;
}

HWND FindChildByClass(HWND parent, const std::wstring& window_class) {
  for (const HWND window : ChildWindows(parent)) {
    // Window class names ignore case, so "button" must find a control of class "Button".
    if (_wcsicmp(ClassOf(window).c_str(), window_class.c_str()) == 0) return window;
  }
  return nullptr;
}

std::wstring WindowText(HWND window) {
  // WM_GETTEXT rather than GetWindowTextW: it reaches the controls of another process too.
  const std::string what = "the window " + WindowName(window) + " to WM_GETTEXT";
  const auto length = test_support::SendToWindow(window, WM_GETTEXTLENGTH, 0, 0, what);
  // The length leaves out the closing null, which WM_GETTEXT does write and count in its buffer
  // size. For "OK" the length is 2, the buffer 3 and the result 2; cutting to the result removes
  // the null and allows for a text that became shorter in between.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto copied = test_support::SendToWindow(window, WM_GETTEXT, text.size(),
                                                 reinterpret_cast<LPARAM>(text.data()), what);
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

std::string TestLogFolder() {
  const std::string folder = WinePath(HRM_TEST_LOG_DIR);
  fs::create_directories(fs::path(Wide(folder)));
  return folder;
}

// Saves the window's area of the screen as a 24-bit bitmap file, so anything lying over the window
// is in the picture too.
bool SaveWindowPicture(HWND window, const std::string& path) {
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
  // Drawing calls may be queued; they must be finished before the bits are read directly from
  // memory.
  GdiFlush();
  // Bitmap rows are filled up to a multiple of four bytes: 101 pixels take 303 bytes and are
  // stored as 304.
  const DWORD row = ((width * 3 + 3) / 4) * 4, image = row * height;
  const BITMAPFILEHEADER file{
      0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + image), 0, 0,
      sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
  std::ofstream out(fs::path(Wide(path)), std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
  out.write(static_cast<const char*>(bits), image);
  // The picture has to be taken out of the device context first, as a bitmap still selected there
  // cannot be deleted.
  SelectObject(memory, old);
  DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return copied && out.good();
}

}  // namespace e2e
