// Start-up texts of the download service to the event log.
#include "punchfetchsvc/win32/event_log_host.h"

#include <cstdio>

#include "attendance/attendance_texts.h"
#include "platform/console_text.h"
#include "platform/shell_open.h"
#include "platform/system_log.h"

namespace punchfetchsvc {

// Writes error text to the system log under the fixed service name, leaving the caption out. A
// console run also prints caption and text to standard error. Paths are opened without an owner
// window.
void EventLogHost::ShowErrorBox(const std::string& text, const std::string& caption) {
  platform::WriteSystemLogError(attendance::texts::kServiceName, text);
  if (console_) {
    std::fprintf(stderr, "%s\n", platform::ToConsole(caption + ": " + text).c_str());
  }
}

bool EventLogHost::ShellOpen(const std::string& path) {
  return platform::ShellOpen(path, nullptr);
}

}  // namespace punchfetchsvc
