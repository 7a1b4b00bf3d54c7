// The SMS PDU codec: builds the SMS-SUBMIT text the modem sends and takes apart received
// SMS-DELIVER texts. Text is UTF-16 going in and UTF-8 coming out, except 8-bit data, which comes
// out as its octets; code pages belong to the callers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace smslink {

// Every error the codec raises about a PDU text.
class PduError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A character that is not a hexadecimal digit where a digit is read:
// "'$X' is not a valid integer value".
class PduConversionError : public PduError {
 public:
  using PduError::PduError;
};

// A field before the user data (addresses, coding scheme, time stamp, user-data length) that
// runs past the end of the PDU text.
class PduFormatError : public PduError {
 public:
  using PduError::PduError;
};

// `TDecode::Alphabet` of 8-bit data: its text is the octets themselves, not UTF-8.
constexpr int32_t kEightBitData = 1;

// Four uppercase hexadecimal digits per UTF-16 unit, most significant first.
std::string TextToUcs2Hex(std::u16string_view text);

// The SMS-SUBMIT PDU text (UCS2, relative validity of 24 hours, the modem's own service centre).
// Neither argument is checked: the number's characters go into the address as they are.
std::string EncodePdu(std::u16string_view MessageText, std::string_view PhoneNumber);

// Takes apart one received SMS-DELIVER PDU text (with its service-centre part). Positions count
// characters of PduText from 0, except TextStart, which counts from 1.
class TDecode {
 public:
  explicit TDecode(std::string pdu_text) : PduText(std::move(pdu_text)) {}

  // Fills sender, time ("yyyy-mm-dd hh:mm:ss") and text as far as decoding reaches them; a
  // PDU text under 56 characters, or a reserved alphabet for the text, leaves the caller's values.
  // User data shorter than its length gives what it holds, and a user-data header that does not
  // fit leaves the text empty. Throws PduConversionError on a character that is not a hexadecimal
  // digit, PduFormatError when the text ends before the user data.
  void Decode(std::string& sender, std::string& time, std::string& text);

  std::string PduText;
  int32_t TpduStart = 0;
  int32_t AddressStart = 0;
  int32_t PidStart = 0;
  int32_t TimeLoopStart = 0;
  int32_t UdlStart = 0;
  int32_t TextStart = 0;
  int32_t Alphabet = 0;
  int32_t SctsStart = 0;

 private:
  void GetSender(std::string& sender);
  void GetAlphabet();
  void GetTime(std::string& time);
  void GetText(std::string& text);

  // The packed septets of `hex` up to the septet count, less those the header fills.
  static std::string Decode7Bit(std::string_view hex, int septets, int header_octets);
  // Hex text past the header: the octets as they are, or UTF-16 units (an odd octet left out).
  static std::string Decode8Bit(std::string_view hex);
  static std::string DecodeUcs2(std::string_view hex);

  // The `count` characters from `pos`, each checked to be a hexadecimal digit.
  std::string_view Digits(int32_t pos, int32_t count, std::string_view field) const;
  int Octet(int32_t pos, std::string_view field) const;
};

}  // namespace smslink
