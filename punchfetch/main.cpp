// PunchFetch.exe: the tray program that downloads attendance punches from the due terminal.
#include <windows.h>

#include <exception>
#include <memory>

#include "attendance/dbcon_key_text.h"
#include "attendance/download_core.h"
#include "attendance/download_policy.h"
#include "attendance/sdk_terminal.h"
#include "platform/com_apartment.h"
#include "punchfetch/main_window.h"
#include "punchfetch/window_host.h"

namespace {

int RunMessageLoop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

// The start in the order the user sees it: the window (not shown), the data module with its
// start-up check, then the message loop with the window shown.
int Run(HINSTANCE instance, int show_command) {
  // Before the window: its terminal control lives in this apartment.
  platform::ComApartment apartment;
  punchfetch::MainWindow frmMain(instance);
  punchfetch::WindowHost host(frmMain.handle());
  host.SetDbConKeyText(attendance::ReadDbConKeyText());
  std::unique_ptr<attendance::DownloadCore> core;
  try {
    core = attendance::DownloadCore::Start(
        host, frmMain,
        {attendance::kTrayCycle, attendance::kMinParallel,
         [](attendance::DownloadView& view, attendance::DownloadClock& clock, bool first) {
           return attendance::MakeSdkTerminal(view, clock, {}, first);
         }});
  } catch (const std::exception& e) {
    punchfetch::ShowApplicationError(frmMain.handle(), e.what());
    return 1;
  }
  if (!core) return 0;  // the user was told; nothing more runs

  frmMain.Attach(core->Presenter());
  frmMain.Show(show_command);
  return RunMessageLoop();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  try {
    return Run(instance, show_command);
  } catch (const std::exception& e) {
    punchfetch::ShowApplicationError(nullptr, e.what());
    return 1;
  }
}
