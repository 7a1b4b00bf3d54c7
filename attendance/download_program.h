// The start both download programs share: the data module with its start-up check, then the
// record store and the download cycle's presenter over the program's terminal and view.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "attendance/data_module.h"
#include "attendance/data_module_host.h"
#include "attendance/download_policy.h"
#include "attendance/download_presenter.h"
#include "attendance/download_view.h"
#include "attendance/record_store.h"
#include "attendance/terminal/attendance_terminal.h"

namespace attendance {

// What the presenter works on; the program makes them, and they must outlive its presenter.
struct CycleParts {
  AttendanceTerminal& terminal;
  DownloadView& view;
};

// A started download program's data module, record store and presenter, which live together.
class DownloadProgram {
 public:
  // Makes the cycle's parts from the clock the cycle logs with.
  using MakeCycleParts = std::function<CycleParts(DownloadClock& clock)>;

  // Creates the data module and runs its start-up check. When the check fails (the user was told
  // and the host asked to end the program) nothing more is made and the result is empty.
  // Otherwise `make_parts` is called once, and the record store with `user`'s values and the
  // presenter over the parts, the host's program folder and `policy` are built. The cycle runs on
  // `clock`, the machine's when none is given (it must outlive the program).
  static std::unique_ptr<DownloadProgram> Start(DataModuleHost& host, const SysUserValues& user,
                                                CyclePolicy policy,
                                                const MakeCycleParts& make_parts,
                                                DownloadClock* clock = nullptr);

  DownloadPresenter& Presenter() { return *presenter_; }
  DownloadClock& Clock() { return *clock_; }

 private:
  DownloadProgram(DataModuleHost& host, const SysUserValues& user)
      : dllDM_(host), store_(dllDM_, user) {}

  TdllDM dllDM_;
  RecordStore store_;
  SystemClock system_clock_;
  DownloadClock* clock_ = &system_clock_;
  std::optional<DownloadPresenter> presenter_;
};

}  // namespace attendance
