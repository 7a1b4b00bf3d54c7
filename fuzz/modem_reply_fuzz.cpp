// Modem replies come from outside: any bytes must give counts or a PDU text within the reply, or
// nothing, and a PDU text found must decode or raise a codec error; a "+CMS ERROR" result counts
// only as a whole line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "smslink/modem_replies.h"
#include "smslink/sms_pdu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  if (const auto counts = smslink::ParseStorageReply(reply)) {
    if (counts->used < 0 || counts->used > 999 || counts->capacity < 0 || counts->capacity > 999) {
      __builtin_trap();
    }
  }
  const bool cms_error = smslink::EndsInCmsError(reply);
  if (cms_error && !reply.ends_with("\r\n")) __builtin_trap();
  if (const auto pdu = smslink::PduOfReadReply(reply)) {
    if (pdu->size() > reply.size() || reply.find(*pdu) == std::string_view::npos) __builtin_trap();
    std::string sender, time, text;
    try {
      smslink::TDecode(*pdu).Decode(sender, time, text);
    } catch (const smslink::PduError&) {
    }
  }
  return 0;
}
