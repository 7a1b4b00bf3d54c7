// The order in which an NTFS folder listing returns names: each UTF-16 code unit upper-cased, then
// compared as numbers.
#pragma once

#include <string_view>

namespace docsnap {

// The upper-case form of one UTF-16 code unit as NTFS's upcase table gives it for the letters of
// the Latin, Greek and Cyrillic alphabets and the full-width Latin letters; other units unchanged.
char16_t UpcaseUnit(char16_t unit);

// `a` (UTF-8) comes before `b` in an NTFS folder listing.
bool ListsBefore(std::string_view a, std::string_view b);

}  // namespace docsnap
