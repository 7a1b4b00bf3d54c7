// The system log's entries over RegisterEventSourceW and ReportEventW.
#include <windows.h>

#include <string>

#include "platform/system_log.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// Each entry opens a handle for the source, reports the text as the entry's single string and
// closes the handle again; if the log cannot be opened, the entry is dropped and the caller is not
// told.
void Write(WORD type, std::string_view source, std::string_view text) {
  const HANDLE log = RegisterEventSourceW(nullptr, win32::Wide(source).c_str());
  if (log == nullptr) return;
  // Named so that its buffer lives through ReportEventW; `strings` holds only a pointer into it.
  const std::wstring message = win32::Wide(text);
  LPCWSTR strings[] = {message.c_str()};
  ReportEventW(log, type, 0, 0, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(log);
}

}  // namespace

void WriteSystemLogError(std::string_view source, std::string_view text) {
  Write(EVENTLOG_ERROR_TYPE, source, text);
}

void WriteSystemLogInfo(std::string_view source, std::string_view text) {
  Write(EVENTLOG_INFORMATION_TYPE, source, text);
}

}  // namespace platform
