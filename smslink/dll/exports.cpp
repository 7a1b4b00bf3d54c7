// SmsLink.dll's four exports: host strings in the ANSI code page in, results out, and no C++
// exception ever crossing into the host, which is not C++.
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/codepage.h"
#include "platform/system_log.h"
#include "smslink/dll/shared_memory_manager.h"
#include "smslink/host_string.h"
#include "smslink/sms_link.h"

namespace {

// One pass of the calling thread's message queue, so the host's windows keep responding.
void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The host's operators find what a call went past in the event log.
void LogLine(const std::string& line) {
  platform::WriteSystemLogError("SmsLink", line);
}

// The process-wide values live as long as the library; calls must not overlap.
smslink::SmsLink& Library() {
  static smslink::SmsLink link(
      {.pump = PumpMessages,
       .text = [](std::string_view utf8) { return platform::Utf8ToAnsi(utf8); },
       .log = LogLine});
  return link;
}

std::string Utf8Argument(const smslink::HeldHostString& argument) {
  return platform::AnsiToUtf8(argument.Text());
}

}  // namespace

extern "C" {

int32_t __stdcall CheckModem(const char* PortName) {
  try {
    const smslink::HeldHostString port(PortName, smslink::dll::SharedMemory());
    return Library().CheckModem(Utf8Argument(port));
  } catch (...) {
    return 4;
  }
}

void __stdcall CloseModem() {
  try {
    Library().CloseModem();
  } catch (...) {
  }
}

int32_t __stdcall SendSMS(const char* PhoneNumber, const char* MessageText, const char* PortName) {
  auto& memory = smslink::dll::SharedMemory();
  const smslink::HeldHostString number(PhoneNumber, memory);
  const smslink::HeldHostString text(MessageText, memory);
  const smslink::HeldHostString port(PortName, memory);
  try {
    return Library().SendSMS(Utf8Argument(number), platform::AnsiToUtf16(text.Text()),
                             Utf8Argument(port));
  } catch (...) {
    return 0;
  }
}

// `messages` is the address of the caller's string variable: emptied first, then replaced by the
// longer text as each record is appended; what it holds at the end belongs to the caller, also
// when an error ends the call early, and the result is 1 whenever it holds a record.
int32_t __stdcall ReceiveSMS(char** messages, const char* PortName) {
  if (messages == nullptr) return 0;
  auto& memory = smslink::dll::SharedMemory();
  const smslink::HeldHostString port(PortName, memory);
  try {
    smslink::AssignHostString(*messages, "", memory);
    std::string received;
    return Library().ReceiveSMS(received, Utf8Argument(port),
                                [&](const std::string&, const std::string& all) {
                                  smslink::AssignHostString(*messages, all, memory);
                                });
  } catch (...) {
    return *messages != nullptr ? 1 : 0;
  }
}

}  // extern "C"
