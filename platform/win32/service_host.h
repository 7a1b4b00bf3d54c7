// One Windows service in its own process under the service control manager, or the same run by
// hand on a console; what the service does is the caller's.
#pragma once

#include <functional>
#include <string>

namespace platform::win32 {

struct HostedService {
  // The service's name in the service control manager (UTF-8).
  std::string name;
  // Starts, calls `running` once the start has succeeded, runs until `request_stop` has been
  // called and stops, all on the calling thread: 0 after a stop, else the service-specific exit
  // code of a failed start (its reason already in the event log).
  std::function<unsigned long(const std::function<void()>& running)> run;
  // Asks the run to end; from the control handler's thread, at any moment of the run (also
  // before `running`: the run must then end as soon as it can take the request).
  std::function<void()> request_stop;
};

// Hands the program to the service control manager, which runs the service on a thread of its
// own; returns when the service has stopped. False when the program was not started as a service.
bool RunAsService(const HostedService& service);

// The same start, run and stop on this thread; Ctrl+C, Ctrl+Break or closing the console stops
// it. The run's result.
int RunOnConsole(const HostedService& service);

}  // namespace platform::win32
