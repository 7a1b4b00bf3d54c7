// Received PDU texts come from the modem: any bytes must end in a result or a codec error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "smslink/sms_pdu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string sender, time, text;
  smslink::TDecode decoder(bytes);
  try {
    decoder.Decode(sender, time, text);
    // 8-bit data gives one byte per pair of digits, whatever the octets' values.
    if (decoder.Alphabet == smslink::kEightBitData && 2 * text.size() > size) __builtin_trap();
  } catch (const smslink::PduError&) {
  }

  // The encoder takes anything: the first half as the number, the rest as UTF-16 units.
  const std::string number = bytes.substr(0, size / 2);
  std::u16string units;
  for (size_t i = size / 2; i + 1 < size; i += 2) {
    units += static_cast<char16_t>(data[i] << 8 | data[i + 1]);
  }
  const std::string pdu = smslink::EncodePdu(units, number);
  // Every unit is four digits behind at least 18 characters of header.
  if (pdu.size() < 4 * units.size() + 18) __builtin_trap();
  return 0;
}
