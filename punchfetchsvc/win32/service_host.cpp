// ServiceMain and the control handler of QXPunchFetchSvc; the console run.
#include "punchfetchsvc/win32/service_host.h"

#include <windows.h>

#include <atomic>
#include <exception>
#include <string>

#include "attendance/attendance_texts.h"
#include "platform/com_apartment.h"
#include "platform/system_log.h"
#include "platform/win32/wide_text.h"
#include "punchfetchsvc/win32/download_service.h"

namespace punchfetchsvc {
namespace {

// The service control manager's callbacks carry no object: the one service's state lives here.
SERVICE_STATUS_HANDLE status_handle = nullptr;
// The hidden window while the service runs; stop requests are posted to it.
std::atomic<HWND> running_window{nullptr};
std::atomic<bool> stop_requested{false};

void Report(DWORD state, DWORD exit_code = NO_ERROR, DWORD specific_code = 0) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWin32ExitCode = exit_code;
  status.dwServiceSpecificExitCode = specific_code;
  status.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : 30000;
  SetServiceStatus(status_handle, &status);
}

// Runs on the dispatcher's thread; the stop itself happens on the service thread between ticks.
DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      stop_requested = true;
      Report(SERVICE_STOP_PENDING);
      if (const HWND window = running_window.load()) HiddenWindow::RequestStop(window);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
  }
  return ERROR_CALL_NOT_IMPLEMENTED;
}

// Start, run until stopped, stop; on the calling thread. False when the start failed.
bool RunService(bool console) {
  // Before the window: its terminal control lives in this apartment.
  platform::ComApartment apartment;
  TQXPunchFetchSvc service(console, [] { return stop_requested.load(); });
  if (!service.ServiceStart()) return false;
  running_window = service.Window();
  if (!console) Report(SERVICE_RUNNING);
  // A stop that came before the window was known is not lost.
  if (stop_requested) HiddenWindow::RequestStop(service.Window());
  service.Run();
  running_window = nullptr;
  service.ServiceStop();
  return true;
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  status_handle = RegisterServiceCtrlHandlerExW(
      platform::win32::Wide(attendance::texts::kServiceName).c_str(), Control, nullptr);
  if (status_handle == nullptr) return;
  Report(SERVICE_START_PENDING);
  bool started = false;
  try {
    started = RunService(false);
  } catch (const std::exception& e) {
    platform::WriteSystemLogError(attendance::texts::kServiceName, e.what());
  }
  if (started) {
    Report(SERVICE_STOPPED);
  } else {
    Report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR, kStartFailedExitCode);
  }
}

BOOL WINAPI ConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  stop_requested = true;
  if (const HWND window = running_window.load()) HiddenWindow::RequestStop(window);
  return TRUE;
}

}  // namespace

bool RunAsService() {
  std::wstring name = platform::win32::Wide(attendance::texts::kServiceName);
  const SERVICE_TABLE_ENTRYW table[] = {{name.data(), ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) != FALSE;
}

int RunOnConsole() {
  SetConsoleCtrlHandler(ConsoleControl, TRUE);
  return RunService(true) ? 0 : static_cast<int>(kStartFailedExitCode);
}

}  // namespace punchfetchsvc
