// DES (FIPS 46-3, ECB) over byte strings, as the connection settings file stores its texts.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace attendance {

// A hex text held a character other than 0-9, A-F, a-f.
class HexFormatError : public std::runtime_error {
 public:
  HexFormatError() : std::runtime_error("Error: not a Hex String") {}
};

// The byte of two hex digits, the first one high. Throws HexFormatError unless `two_chars` is
// exactly two hex digits.
std::uint8_t ParseHexByte(std::string_view two_chars);

// Texts and keys are bytes of the ANSI code page. The key is the first 8 bytes of `key_text`,
// zero-extended when shorter; parity bits are ignored.

// Deciphers every whole 8-byte block (a trailing partial block is ignored) and strips the zero
// bytes at the very end of the result.
std::string DesDecryptText(std::string_view cipher, std::string_view key_text);

// Deciphers the bytes of a hex text; a final odd character is ignored. Throws HexFormatError
// before deciphering anything when a character is not a hex digit.
std::string DesDecryptHex(std::string_view hex, std::string_view key_text);

// Pads `plain` with zero bytes to a multiple of 8 and enciphers it; empty stays empty.
std::string DesEncryptText(std::string_view plain, std::string_view key_text);

// DesEncryptText as upper-case hex, two digits per byte.
std::string DesEncryptHex(std::string_view plain, std::string_view key_text);

}  // namespace attendance
