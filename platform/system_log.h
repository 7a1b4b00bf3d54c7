// The system's log for operators of programs that have no user to tell: syslog or the event log.
#pragma once

#include <string_view>

namespace platform {

// Writes one error entry (UTF-8) under the program name `source`. POSIX: syslog(3) with
// LOG_ERR in the LOG_DAEMON facility. Windows: ReportEventW, type EVENTLOG_ERROR_TYPE. Failures
// are ignored: there is nowhere left to report them.
void WriteSystemLogError(std::string_view source, std::string_view text);

// The same as an information entry: LOG_INFO, EVENTLOG_INFORMATION_TYPE.
void WriteSystemLogInfo(std::string_view source, std::string_view text);

}  // namespace platform
