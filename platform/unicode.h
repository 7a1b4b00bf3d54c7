// Conversion between UTF-8 and UTF-16, the two encodings the portable core holds text in.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Invalid sequences (stray continuation bytes, unpaired surrogates) become U+FFFD; nothing throws.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace platform
