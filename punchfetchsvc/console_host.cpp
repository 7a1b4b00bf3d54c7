// Start-up messages to standard error and the system log; RelayHub.exe through the shell.
#include "punchfetchsvc/console_host.h"

#include <iostream>

#include "platform/console_text.h"
#include "platform/shell_open.h"
#include "platform/system_log.h"

namespace punchfetchsvc {

// No one can answer a message box here: the operator reads the text in the log instead.
void ConsoleHost::ShowErrorBox(const std::string& text, const std::string& caption) {
  std::cerr << "punchfetchsvc: " << platform::ToConsole(caption) << ": "
            << platform::ToConsole(text) << std::endl;
  platform::WriteSystemLogError("punchfetchsvc", caption + ": " + text);
}

bool ConsoleHost::ShellOpen(const std::string& path) {
  return platform::ShellOpen(path);
}

}  // namespace punchfetchsvc
