// WriteSystemLogError over RegisterEventSourceW and ReportEventW.
#include <windows.h>

#include <string>

#include "platform/system_log.h"
#include "platform/win32/wide_text.h"

namespace platform {
// Writes one error entry to the event log under the given source name; when no log handle can be
// had, the text is dropped and the caller is not told.
void WriteSystemLogError(std::string_view source, std::string_view text) {
  const HANDLE log = RegisterEventSourceW(nullptr, win32::Wide(source).c_str());
  if (log == nullptr) return;
  // Named, because ReportEventW gets only a pointer into it.
  const std::wstring message = win32::Wide(text);
  LPCWSTR strings[] = {message.c_str()};
  ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(log);
}

}  // namespace platform
