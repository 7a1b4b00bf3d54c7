// Blanks and ASCII case for the project's texts: one idea of a blank for every trim, one way to
// write a byte as hex, and a lower case that leaves the bytes of other scripts (UTF-8, the ANSI
// code page) alone.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A blank is a space or a control character: every byte from 0 to 32. A terminal pads a short
// text with NULs as readily as with spaces; a NUL inside a text stays where it stands.
constexpr bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// `text` without blanks at either end.
constexpr std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// `byte` as \xNN, two upper-case hex digits: how the programs write a byte that must not be
// taken for text (or for a line end) where text is shown or stored.
inline std::string ByteEscape(unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
}

// A to Z turned into a to z; every other byte as it is.
inline std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace platform
