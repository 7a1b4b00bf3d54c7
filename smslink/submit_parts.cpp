// Splitting a long text into the SMS-SUBMIT PDUs of a concatenated message (3GPP
// TS 23.040 9.2.3.24.1).
#include "smslink/submit_parts.h"

#include "smslink/sms_pdu.h"

namespace smslink {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string HexOctet(size_t value) {
  return {kHexDigits[(value >> 4) & 0xF], kHexDigits[value & 0xF]};
}

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

// The texts of the parts, each at most kPartUnits long and never ending inside a surrogate pair.
std::vector<std::u16string_view> SplitParts(std::u16string_view text) {
  std::vector<std::u16string_view> parts;
  while (!text.empty()) {
    size_t take = std::min(text.size(), kPartUnits);
    if (take < text.size() && IsHighSurrogate(text[take - 1])) --take;
    parts.push_back(text.substr(0, take));
    text.remove_prefix(take);
  }
  return parts;
}

// EncodePdu's single-message layout turned into a part: the first octet gains the header
// indicator (0x11 -> 0x51) and the user data gains the concatenation header.
std::string PartPdu(std::u16string_view part, std::string_view number, uint8_t reference,
                    size_t count, size_t index) {
  std::string pdu = EncodePdu(part, number);
  const size_t user_data = pdu.size() - 4 * part.size();
  const size_t length_field = user_data - 2;
  const std::string header = "050003" + HexOctet(reference) + HexOctet(count) + HexOctet(index);
  pdu.replace(2, 2, "51");
  pdu.replace(length_field, 2, HexOctet(header.size() / 2 + 2 * part.size()));
  pdu.insert(user_data, header);
  return pdu;
}

}  // namespace

std::vector<std::string> EncodeSubmitPdus(std::u16string_view text, std::string_view number,
                                          uint8_t reference) {
  if (text.size() <= kSingleMessageUnits) return {EncodePdu(text, number)};
  const auto parts = SplitParts(text);
  if (parts.size() > kMaxParts) return {};
  std::vector<std::string> pdus;
  pdus.reserve(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    pdus.push_back(PartPdu(parts[i], number, reference, parts.size(), i + 1));
  }
  return pdus;
}

}  // namespace smslink
