// Conversion between UTF-8 and UTF-16, the two encodings the portable core holds text in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Invalid sequences (stray continuation bytes, unpaired surrogates) become U+FFFD; nothing throws.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// The length in bytes of the well-formed UTF-8 character `utf8` begins with; 0 when it begins
// with none (or is empty).
std::size_t Utf8CharLength(std::string_view utf8);

}  // namespace platform
