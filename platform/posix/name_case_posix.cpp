// Name folding through the C library's Unicode case table (the C.UTF-8 locale).
#include <locale.h>
#include <wctype.h>

#include "platform/name_case.h"
#include "platform/unicode.h"

namespace platform {

std::u16string UpperCaseName(std::string_view utf8) {
  // Made once and kept: a locale object is thread-safe to read.
  static const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::u16string name = Utf8ToUtf16(utf8);
  for (char16_t& unit : name) {
    // Surrogates stay as they are, as Windows leaves them.
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    const wint_t upper =
        utf8_locale ? towupper_l(unit, utf8_locale) : (unit < 0x80 ? towupper(unit) : unit);
    if (upper <= 0xFFFF) unit = static_cast<char16_t>(upper);
  }
  return name;
}

}  // namespace platform
