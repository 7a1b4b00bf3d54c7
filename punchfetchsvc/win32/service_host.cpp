// QXPunchFetchSvc on the shared service host: its start, cycle and stop.
#include "punchfetchsvc/win32/service_host.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "attendance/attendance_texts.h"
#include "platform/com_apartment.h"
#include "platform/win32/service_host.h"
#include "platform/win32/wide_text.h"
#include "punchfetchsvc/win32/download_service.h"

namespace punchfetchsvc {
namespace {

// The hidden window while the service runs; stop requests are posted to it.
std::atomic<HWND> running_window{nullptr};
std::atomic<bool> stop_requested{false};

// Start, run until stopped, stop; on the calling thread.
unsigned long RunService(bool console, const std::function<void()>& running) {
  // Before the window: its terminal control lives in this apartment.
  platform::ComApartment apartment;
  TQXPunchFetchSvc service(console, [] { return stop_requested.load(); });
  if (!service.ServiceStart()) return kStartFailedExitCode;
  running_window = service.Window();
  running();
  // A stop that came before the window was known is not lost.
  if (stop_requested) HiddenWindow::RequestStop(service.Window());
  service.Run();
  running_window = nullptr;
  service.ServiceStop();
  return 0;
}

void RequestStop() {
  stop_requested = true;
  if (const HWND window = running_window.load()) HiddenWindow::RequestStop(window);
}

platform::win32::HostedService Hosted(bool console) {
  return {std::string(attendance::texts::kServiceName),
          [console](const std::function<void()>& running) { return RunService(console, running); },
          RequestStop};
}

}  // namespace

bool RunAsService() {
  static const platform::win32::HostedService service = Hosted(false);
  return platform::win32::RunAsService(service);
}

int RunOnConsole() {
  static const platform::win32::HostedService service = Hosted(true);
  return platform::win32::RunOnConsole(service);
}

}  // namespace punchfetchsvc
