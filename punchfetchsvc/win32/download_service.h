// DownloadService: the download service's start and stop — the data module and the hidden window
// whose timer runs the service's download cycle — on the thread that calls them.
#pragma once

#include <windows.h>

#include <memory>

#include "attendance/download_program.h"
#include "attendance/live_sessions.h"
#include "attendance/parallel_cycle.h"
#include "attendance/record_store.h"
#include "attendance/shared_log_view.h"
#include "attendance/terminal/network/packet_link.h"
#include "punchfetchsvc/daily_log_file.h"
#include "punchfetchsvc/win32/event_log_host.h"
#include "punchfetchsvc/win32/hidden_window.h"

namespace punchfetchsvc {

// timeAutoDown's interval: 51000 ms. HRM_TEST_TIMER_MS, when set to a number of milliseconds from
// 1 to 51000, shortens it for tests; it is never set where the service is installed for use.
UINT TimerInterval();

// Where the service keeps its own settings: the Parameters key of its entry in the service
// manager's registry (HKEY_LOCAL_MACHINE).
inline constexpr wchar_t kSettingsKey[] =
    L"SYSTEM\\CurrentControlSet\\Services\\QXPunchFetchSvc\\Parameters";
// Its DWORD value "parallel": the terminals downloaded at once (absent: 1, one terminal per
// tick). Throws std::invalid_argument with the text for the operator when it cannot be used.
int ParallelSetting();
// Its DWORD value "live": 1 keeps live sessions with the TCP/IP terminals over the network
// protocol, whether or not the SDK is installed (absent: 0). Throws as ParallelSetting does.
bool LiveSetting();

// Call everything on one thread inside a COM apartment.
class DownloadService {
 public:
  // Log lines go to the daily file Log\PunchFetchSvc-YYYYMMDD.log below the program folder, and
  // errors also to the event log. `console`: run by hand; log lines and start-up texts also go to
  // the console. `stop_requested`: the service's stop request, which ends network downloads early.
  DownloadService(bool console, attendance::network::StopRequested stop_requested);
  ~DownloadService();

  // Creates the data module, which connects and probes, then the hidden window, whose timer
  // starts counting, and in parallel mode the workers. False when the setting "parallel" cannot
  // be used or the start-up check failed: its text went to the event log, and RelayHub.exe was
  // started where that helps.
  bool ServiceStart();
  // The hidden window, for stop requests from other threads (HiddenWindow::RequestStop).
  HWND Window() const { return frmMain_ ? frmMain_->handle() : nullptr; }
  // Handles this thread's messages, and so the timer, until a stop request arrives.
  void Run();
  // Waits for the parallel mode's downloads under way, then frees the hidden window (its timer
  // ends) and the data module.
  void ServiceStop();

 private:
  bool console_;
  attendance::network::StopRequested stop_requested_;
  EventLogHost host_;
  attendance::SysUserValues user_values_;
  std::unique_ptr<DailyLogFile> log_file_;  // where memoLog's lines go
  std::unique_ptr<HiddenWindow> frmMain_;
  // The data module dllDM with the record store and the presenter.
  std::unique_ptr<attendance::DownloadProgram> program_;
  // The parallel mode: the view its presenters share and its workers, which use all of the above.
  std::unique_ptr<attendance::SharedLogView> shared_view_;
  std::unique_ptr<attendance::ParallelCycle> workers_;
  std::unique_ptr<attendance::LiveSessions> live_;
};

}  // namespace punchfetchsvc
