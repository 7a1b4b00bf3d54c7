// A program that does what its arguments say, in order, for the tests of ChildProcess:
//   line=TEXT   TEXT and "\n" on standard output      part=TEXT  TEXT alone
//   error=TEXT  TEXT and "\n" on standard error       env=NAME   "NAME=value\n" or "NAME unset\n"
//   sleep=MS    waits                                 exit=N     ends with exit code N
//   args ...    every argument after it, each ended by a NUL, then ends
//   POSIX:   ignore-term  SIGTERM no longer ends it;  crash  ends it by SIGKILL
//   Windows: window=close|ignore  prints "ready", then runs a window that ends the program on
//            WM_CLOSE, or ignores it
// Arguments and output are UTF-8; output is binary ("\n" stays "\n" on Windows too).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/win32/wide_text.h"
#else
#include <csignal>
#endif

namespace {

void Write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

std::string Variable(const std::string& name) {
#ifdef _WIN32
  const wchar_t* value = _wgetenv(platform::win32::Wide(name).c_str());
  return value == nullptr ? name + " unset\n" : name + "=" + platform::win32::Narrow(value) + "\n";
#else
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? name + " unset\n" : name + "=" + value + "\n";
#endif
}

#ifdef _WIN32
LRESULT CALLBACK ClosingWindow(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK StubbornWindow(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) return 0;
  return DefWindowProcW(window, message, wparam, lparam);
}

int RunWindow(bool closes) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = closes ? ClosingWindow : StubbornWindow;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"ChildProbeWindow";
  RegisterClassW(&window_class);
  CreateWindowW(window_class.lpszClassName, L"child probe", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                nullptr, nullptr, window_class.hInstance, nullptr);
  Write(stdout, "ready\n");
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
#endif

int Run(const std::vector<std::string>& items) {
  for (auto item = items.begin(); item != items.end(); ++item) {
    const std::string::size_type equals = item->find('=');
    const std::string verb = item->substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : item->substr(equals + 1);
    if (verb == "line") {
      Write(stdout, value + "\n");
    } else if (verb == "part") {
      Write(stdout, value);
    } else if (verb == "error") {
      Write(stderr, value + "\n");
    } else if (verb == "env") {
      Write(stdout, Variable(value));
    } else if (verb == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(value.c_str())));
    } else if (verb == "exit") {
      return std::atoi(value.c_str());
    } else if (verb == "args") {
      while (++item != items.end()) Write(stdout, *item + '\0');
      return 0;
#ifdef _WIN32
    } else if (verb == "window") {
      return RunWindow(value == "close");
#else
    } else if (verb == "ignore-term") {
      std::signal(SIGTERM, SIG_IGN);
    } else if (verb == "crash") {
      std::raise(SIGKILL);
#endif
    } else {
      Write(stderr, "unknown step " + *item + "\n");
      return 2;
    }
  }
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> items;
  for (int i = 1; i < argc; ++i) items.push_back(platform::win32::Narrow(argv[i]));
  return Run(items);
}
#else
int main(int argc, char** argv) {
  return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
