// DownloadService: the download service's start and stop — the data module and the hidden window
// whose timer runs the service's download cycle — on the thread that calls them.
#pragma once

#include <windows.h>

#include <memory>

#include "attendance/download_program.h"
#include "attendance/record_store.h"
#include "punchfetchsvc/daily_log_file.h"
#include "punchfetchsvc/win32/event_log_host.h"
#include "punchfetchsvc/win32/hidden_window.h"

namespace punchfetchsvc {

// timeAutoDown's interval: 51000 ms. HRM_TEST_TIMER_MS, when set to a number of milliseconds from
// 1 to 51000, shortens it for tests; it is never set where the service is installed for use.
UINT TimerInterval();

// Call everything on one thread inside a COM apartment.
class DownloadService {
 public:
  // Log lines go to the daily file Log\PunchFetchSvc-YYYYMMDD.log below the program folder, and
  // errors also to the event log. `console`: run by hand; log lines and start-up texts also go to
  // the console.
  explicit DownloadService(bool console);
  ~DownloadService();

  // Creates the data module, which connects and probes, then the hidden window, whose timer
  // starts counting. False when the start-up check failed: its text went to the event log, and
  // RelayHub.exe was started where that helps.
  bool ServiceStart();
  // The hidden window, for stop requests from other threads (HiddenWindow::RequestStop).
  HWND Window() const { return frmMain_ ? frmMain_->handle() : nullptr; }
  // Handles this thread's messages, and so the timer, until a stop request arrives.
  void Run();
  // Frees the hidden window (its timer ends) and then the data module.
  void ServiceStop();

 private:
  bool console_;
  EventLogHost host_;
  attendance::SysUserValues user_values_;
  std::unique_ptr<DailyLogFile> log_file_;  // where memoLog's lines go
  std::unique_ptr<HiddenWindow> frmMain_;
  // The data module dllDM with the record store and the presenter.
  std::unique_ptr<attendance::DownloadProgram> program_;
};

}  // namespace punchfetchsvc
