// Name folding through Windows' own upper-case table.
#include <windows.h>

#include "platform/name_case.h"
#include "platform/unicode.h"

namespace platform {

std::u16string UpperCaseName(std::string_view utf8) {
  std::u16string name = Utf8ToUtf16(utf8);
  if (!name.empty()) {
    CharUpperBuffW(reinterpret_cast<wchar_t*>(name.data()), static_cast<DWORD>(name.size()));
  }
  return name;
}

}  // namespace platform
