// Escapes of reply texts given on the command line.
#include "sim/modem/reply_text.h"

#include <charconv>

namespace sim {

// Copies the text character by character and replaces an escape only when it is complete. A
// backslash at the end, or before anything that forms no escape, is copied alone and the text
// after it is read on as usual.
std::string ReplyText(std::string_view escaped) {
  std::string bytes;
  for (size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    if (c != '\\' || i + 1 == escaped.size()) {
      bytes += c;
      continue;
    }
    const char kind = escaped[i + 1];
    int value = 0;
    if (kind == 'r' || kind == 'n' || kind == '\\') {
      bytes += kind == 'r' ? '\r' : kind == 'n' ? '\n' : '\\';
      ++i;
    } else if (kind == 'x' && i + 3 < escaped.size() &&
               std::from_chars(escaped.data() + i + 2, escaped.data() + i + 4, value, 16).ptr ==
                   escaped.data() + i + 4) {
      bytes += static_cast<char>(value);
      // With the loop's own ++i this passes all four characters of \x41.
      i += 3;
    } else {
      bytes += c;
    }
  }
  return bytes;
}

}  // namespace sim
