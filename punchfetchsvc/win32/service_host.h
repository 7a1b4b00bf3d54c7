// The download service on the shared service host, and the same service run by hand on a
// console for diagnosis.
#pragma once

namespace punchfetchsvc {

// The service-specific exit code of a service whose start-up connection failed.
inline constexpr unsigned long kStartFailedExitCode = 1;

// Hands the program to the service control manager, which runs the service on a thread of its
// own; returns when the service has stopped. False when the program was not started as a service.
bool RunAsService();

// The same start, cycle and stop on this thread; log lines on standard output, start-up texts on
// standard error too; Ctrl+C or Ctrl+Break stops it between cycles. 0 after a stop,
// kStartFailedExitCode when the start-up check failed.
int RunOnConsole();

}  // namespace punchfetchsvc
