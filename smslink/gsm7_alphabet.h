// The GSM 7-bit default alphabet and its extension table: septets to Unicode text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace smslink {

// Turns unpacked septets (values 0..0x7F) into UTF-16. An escape followed by a code the extension
// table lacks, or standing last, shows as a space, and the septet after it is read on its own.
std::u16string Gsm7ToUtf16(const std::vector<uint8_t>& septets);

}  // namespace smslink
