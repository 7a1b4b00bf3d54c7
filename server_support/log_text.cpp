// Escaping control characters for the servers' logs.
#include "server_support/log_text.h"

namespace server_support {

std::string EscapeControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      escaped += "\\x";
      // High half first: 0x1B gives '1', then 'b'.
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0xF];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace server_support
