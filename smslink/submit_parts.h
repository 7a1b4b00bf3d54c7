// The SMS-SUBMIT PDUs that carry one text: a single PDU, or the parts of a concatenated message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace smslink {

// One UCS2 message holds 70 UTF-16 units; a part of a concatenated one holds 67 beside its header.
inline constexpr size_t kSingleMessageUnits = 70;
inline constexpr size_t kPartUnits = 67;
inline constexpr size_t kMaxParts = 255;

// Up to 70 units: exactly EncodePdu. Longer: one PDU per part, each with a user-data header of an
// 8-bit reference, the part count and the part number; a surrogate pair is never split. Empty when
// the text needs more than 255 parts.
std::vector<std::string> EncodeSubmitPdus(std::u16string_view text, std::string_view number,
                                          uint8_t reference);

}  // namespace smslink
