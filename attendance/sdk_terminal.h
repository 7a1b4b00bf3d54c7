// The Windows download programs' terminal binding, as the download core makes it: the maker's SDK
// control, or the terminals' network protocol when the control cannot be created.
#pragma once

#include <memory>

#include "attendance/download_view.h"
#include "attendance/terminal/attendance_terminal.h"
#include "attendance/terminal/network/packet_link.h"

namespace attendance {

// Makes the binding on the calling thread, which is where it must be used and released. `first`:
// the program's own binding, on a thread already in a COM apartment, which logs once why the SDK
// is missing and which binding replaces it; otherwise a parallel worker's, which enters an
// apartment of its own and leaves the telling to the program. `stop_requested` ends a network
// download early.
std::shared_ptr<AttendanceTerminal> MakeSdkTerminal(DownloadView& view, DownloadClock& clock,
                                                    network::StopRequested stop_requested,
                                                    bool first);

}  // namespace attendance
