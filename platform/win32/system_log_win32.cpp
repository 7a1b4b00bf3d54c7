// WriteSystemLogError over RegisterEventSourceW and ReportEventW.
#include <windows.h>

#include <string>

#include "platform/system_log.h"
#include "platform/unicode.h"

namespace platform {
namespace {

std::wstring Wide(std::string_view utf8) {
  const std::u16string text = Utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

}  // namespace

void WriteSystemLogError(std::string_view source, std::string_view text) {
  const HANDLE log = RegisterEventSourceW(nullptr, Wide(source).c_str());
  if (log == nullptr) return;
  const std::wstring message = Wide(text);
  LPCWSTR strings[] = {message.c_str()};
  ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(log);
}

}  // namespace platform
