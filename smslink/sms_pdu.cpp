// SMS-SUBMIT encoding and SMS-DELIVER decoding over PDU texts of hexadecimal digit pairs.
#include "smslink/sms_pdu.h"

#include <algorithm>
#include <vector>

#include "platform/unicode.h"
#include "smslink/gsm7_alphabet.h"

namespace smslink {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr size_t kShortestPdu = 56;
constexpr int kUserDataHeaderIndicator = 0x40;

// The value of one hexadecimal digit, either case; the message is the one the modem library has
// always reported for a bad digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  throw PduConversionError(std::string("'$") + c + "' is not a valid integer value");
}

// At least two uppercase hexadecimal digits, as "%2.2X" writes them.
std::string HexNumber(size_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), kHexDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  if (digits.size() < 2) digits.insert(digits.begin(), '0');
  return digits;
}

// Semi-octet fields are written with each pair of characters swapped.
std::string SwapPairs(std::string_view s) {
  std::string swapped(s);
  for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  return swapped;
}

bool IsBlankOrControl(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

int OctetValue(std::string_view pair) {
  return HexValue(pair[0]) * 16 + HexValue(pair[1]);
}

// The 7-bit packing: each octet holds the next septet in its low bits and the start of the one
// after it in its high bits; every seventh octet completes an eighth septet.
std::vector<uint8_t> UnpackSeptets(std::string_view hex) {
  std::vector<uint8_t> septets;
  septets.reserve(hex.size() / 2 * 8 / 7 + 1);
  int shift = 0;
  unsigned carry = 0;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const unsigned octet = OctetValue(hex.substr(i, 2));
    septets.push_back(static_cast<uint8_t>(((octet << shift) & 0x7F) | carry));
    carry = octet >> (7 - shift);
    if (++shift == 7) {
      septets.push_back(static_cast<uint8_t>(carry));
      carry = 0;
      shift = 0;
    }
  }
  return septets;
}

// A header of n octets fills whole septets, padding with fill bits up to the next boundary.
int HeaderSeptets(int header_octets) {
  return (header_octets * 8 + 6) / 7;
}

// The header's length octet and the octets it counts; one when even that octet is missing.
size_t HeaderOctets(std::string_view hex) {
  return hex.size() < 2 ? 1 : static_cast<size_t>(OctetValue(hex.substr(0, 2))) + 1;
}

}  // namespace

std::string TextToUcs2Hex(std::u16string_view text) {
  std::string hex;
  hex.reserve(text.size() * 4);
  for (const char16_t unit : text) {
    for (int shift = 12; shift >= 0; shift -= 4) hex += kHexDigits[(unit >> shift) & 0xF];
  }
  return hex;
}

std::string EncodePdu(std::u16string_view MessageText, std::string_view PhoneNumber) {
  std::string address(PhoneNumber);
  if (address.size() % 2 != 0) address += 'F';
  return "001100" + HexNumber(PhoneNumber.size()) + "81" + SwapPairs(address) + "0008A7" +
         HexNumber(2 * MessageText.size()) + TextToUcs2Hex(MessageText);
}

void TDecode::Decode(std::string& sender, std::string& time, std::string& text) {
  if (PduText.size() < kShortestPdu) return;
  TpduStart = PduText.starts_with("00") ? 2 : 2 * Octet(0, "service-centre part") + 2;
  const auto first = std::find_if_not(PduText.begin(), PduText.end(), IsBlankOrControl);
  const auto last = std::find_if_not(PduText.rbegin(), PduText.rend(), IsBlankOrControl).base();
  PduText = first < last ? std::string(first, last) : std::string();
  GetSender(sender);
  GetAlphabet();
  GetTime(time);
  GetText(text);
}

void TDecode::GetSender(std::string& sender) {
  const int digits = Octet(TpduStart + 2, "sender's number");
  const int characters = digits + digits % 2;
  AddressStart = TpduStart + 6;
  PidStart = AddressStart + characters;
  std::string number = SwapPairs(Digits(AddressStart, characters, "sender's number"));
  if (digits % 2 != 0) number.pop_back();
  if (number.starts_with("86")) number.erase(0, 2);
  sender = std::move(number);
}

void TDecode::GetAlphabet() {
  SctsStart = PidStart + 4;
  Alphabet = (Octet(PidStart + 2, "data coding scheme") >> 2) & 0x3;
}

void TDecode::GetTime(std::string& time) {
  TimeLoopStart = SctsStart + 1;
  UdlStart = SctsStart + 14;
  const std::string stamp = SwapPairs(Digits(SctsStart, 12, "time stamp"));
  time = "20" + stamp.substr(0, 2) + "-" + stamp.substr(2, 2) + "-" + stamp.substr(4, 2) + " " +
         stamp.substr(6, 2) + ":" + stamp.substr(8, 2) + ":" + stamp.substr(10, 2);
}

void TDecode::GetText(std::string& text) {
  const int length = Octet(UdlStart, "user-data length");
  TextStart = UdlStart + 3;
  const int32_t data = TextStart - 1;
  if (Alphabet == 3) return;

  // A user data shorter than its length octet says gives the whole octets it holds.
  const size_t wanted = Alphabet == 0 ? 2 * length - length / 4 + 1 : 2 * length;
  const auto taken = static_cast<int32_t>(
      std::min(wanted, PduText.size() - static_cast<size_t>(data)) & ~size_t{1});
  const std::string_view hex = Digits(data, taken, "user data");

  // A header (concatenation and the like) leads the user data and is passed over; one that is
  // cut off or longer than the data leaves no text.
  const bool has_header = (Octet(TpduStart, "first octet") & kUserDataHeaderIndicator) != 0;
  const size_t header_octets = has_header ? HeaderOctets(hex) : 0;
  if (2 * header_octets > hex.size() || (Alphabet == 0 && HeaderSeptets(header_octets) > length)) {
    text.clear();
    return;
  }
  if (Alphabet == 0) {
    text = Decode7Bit(hex, length, static_cast<int>(header_octets));
  } else {
    const std::string_view body = hex.substr(2 * header_octets);
    text = Alphabet == kEightBitData ? Decode8Bit(body) : DecodeUcs2(body);
  }
}

std::string TDecode::Decode7Bit(std::string_view hex, int septets, int header_octets) {
  std::vector<uint8_t> all = UnpackSeptets(hex);
  all.resize(std::min<size_t>(all.size(), septets));
  const auto skip = std::min<size_t>(all.size(), HeaderSeptets(header_octets));
  return platform::Utf16ToUtf8(Gsm7ToUtf16(
      std::vector<uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(skip), all.end())));
}

std::string TDecode::Decode8Bit(std::string_view hex) {
  std::string octets;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    octets += static_cast<char>(OctetValue(hex.substr(i, 2)));
  }
  return octets;
}

std::string TDecode::DecodeUcs2(std::string_view hex) {
  std::u16string units;
  for (size_t i = 0; i + 3 < hex.size(); i += 4) {
    units +=
        static_cast<char16_t>(OctetValue(hex.substr(i, 2)) << 8 | OctetValue(hex.substr(i + 2, 2)));
  }
  return platform::Utf16ToUtf8(units);
}

std::string_view TDecode::Digits(int32_t pos, int32_t count, std::string_view field) const {
  if (pos < 0 || count < 0 ||
      static_cast<size_t>(pos) + static_cast<size_t>(count) > PduText.size()) {
    throw PduFormatError("PDU text ends inside the " + std::string(field));
  }
  const std::string_view digits = std::string_view(PduText).substr(pos, count);
  for (const char c : digits) HexValue(c);
  return digits;
}

int TDecode::Octet(int32_t pos, std::string_view field) const {
  return OctetValue(Digits(pos, 2, field));
}

}  // namespace smslink
