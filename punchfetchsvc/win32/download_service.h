// TQXPunchFetchSvc: the download service's start and stop — the hidden window whose timer runs
// the download core's ticks, and the core with the data module — on the thread that calls them.
#pragma once

#include <windows.h>

#include <chrono>
#include <memory>
#include <string>

#include "attendance/download_core.h"
#include "attendance/terminal/network/packet_link.h"
#include "punchfetchsvc/daily_log_file.h"
#include "punchfetchsvc/win32/event_log_host.h"
#include "punchfetchsvc/win32/hidden_window.h"

namespace punchfetchsvc {

// Where the service keeps its own settings: the Parameters key of its entry in the service
// manager's registry (HKEY_LOCAL_MACHINE).
inline constexpr wchar_t kSettingsKey[] =
    L"SYSTEM\\CurrentControlSet\\Services\\QXPunchFetchSvc\\Parameters";
// Its DWORD value "parallel": the terminals downloaded at once (absent: 1, one terminal per
// tick). Throws std::invalid_argument with the text for the operator when it cannot be used.
int ParallelSetting();
// Its DWORD value "interval": timeAutoDown's interval in milliseconds, from 1 to kTickInterval
// (absent: kTickInterval), shorter where a site or a test wants downloads sooner. Throws as
// ParallelSetting does.
std::chrono::milliseconds IntervalSetting();
// Its string value "DbConKeyText": the key text of the site's dbcon.dll; empty when absent.
std::string KeyTextSetting();
// Its DWORD value "live": 1 keeps live sessions with the TCP/IP terminals over the network
// protocol, whether or not the SDK is installed (absent: 0); "parallel" counts for nothing then.
// Throws as ParallelSetting does.
bool LiveSetting();

// Call everything on one thread inside a COM apartment.
class TQXPunchFetchSvc {
 public:
  // Log lines go to the daily file Log\PunchFetchSvc-YYYYMMDD.log below the program folder, and
  // errors also to the event log. `console`: run by hand; log lines and start-up texts also go to
  // the console. `stop_requested`: the service's stop request, which ends downloads early, storing
  // included.
  TQXPunchFetchSvc(bool console, attendance::network::StopRequested stop_requested);
  ~TQXPunchFetchSvc();

  // Creates the hidden window, then the download core (the data module, which connects and
  // probes, and in parallel mode the workers), then starts the window's timer. False when the
  // setting "parallel" or "interval" cannot be used or the start-up check failed: its text went
  // to the event log, and RelayHub.exe was started where that helps.
  bool ServiceStart();
  // The hidden window, for stop requests from other threads (HiddenWindow::RequestStop).
  HWND Window() const { return frmMain_ ? frmMain_->handle() : nullptr; }
  // Handles this thread's messages, and so the timer, until a stop request arrives.
  void Run();
  // Waits for the parallel mode's downloads under way, then frees the download core and the
  // hidden window (its timer ends).
  void ServiceStop();

 private:
  bool console_;
  attendance::network::StopRequested stop_requested_;
  EventLogHost host_;
  std::unique_ptr<DailyLogFile> log_file_;  // where memoLog's lines go
  std::unique_ptr<HiddenWindow> frmMain_;
  // The data module dllDM with the record store, the presenter and the parallel mode's workers
  // or the live sessions.
  std::unique_ptr<attendance::DownloadCore> core_;
};

}  // namespace punchfetchsvc
