// ServiceMain and the control handler of the process's one service; the console run.
#include "platform/win32/service_host.h"

#include <windows.h>

#include <exception>
#include <string>

#include "platform/system_log.h"
#include "platform/win32/wide_text.h"

namespace platform::win32 {
namespace {

// The service control manager's callbacks carry no object: the one service lives here.
const HostedService* hosted = nullptr;
SERVICE_STATUS_HANDLE status_handle = nullptr;

// A stop that the run could not take yet would otherwise leave the manager waiting: the wait
// hint tells it how long a start or a stop may take before it gives up.
constexpr DWORD kPendingWaitHintMs = 30000;

void Report(DWORD state, DWORD exit_code = NO_ERROR, DWORD specific_code = 0) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWin32ExitCode = exit_code;
  status.dwServiceSpecificExitCode = specific_code;
  status.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : kPendingWaitHintMs;
  SetServiceStatus(status_handle, &status);
}

// Runs on the dispatcher's thread; the stop itself happens on the service thread.
DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      Report(SERVICE_STOP_PENDING);
      hosted->request_stop();
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
  }
  return ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  status_handle = RegisterServiceCtrlHandlerExW(Wide(hosted->name).c_str(), Control, nullptr);
  if (status_handle == nullptr) return;
  Report(SERVICE_START_PENDING);
  unsigned long result = 1;
  try {
    result = hosted->run([] { Report(SERVICE_RUNNING); });
  } catch (const std::exception& e) {
    WriteSystemLogError(hosted->name, e.what());
  }
  if (result == 0) {
    Report(SERVICE_STOPPED);
  } else {
    Report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR, result);
  }
}

BOOL WINAPI ConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  hosted->request_stop();
  return TRUE;
}

}  // namespace

bool RunAsService(const HostedService& service) {
  hosted = &service;
  std::wstring name = Wide(service.name);
  const SERVICE_TABLE_ENTRYW table[] = {{name.data(), ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) != FALSE;
}

int RunOnConsole(const HostedService& service) {
  hosted = &service;
  SetConsoleCtrlHandler(ConsoleControl, TRUE);
  return static_cast<int>(service.run([] {}));
}

}  // namespace platform::win32
