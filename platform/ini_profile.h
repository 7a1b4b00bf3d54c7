// Reading one value of an ini settings file, the way the Windows profile functions read it.
#pragma once

#include <string>

namespace platform {

// The value of `key` in `section` of the ini file at `file` (UTF-8 path), as UTF-8 text; `fallback`
// when the file, the section or the key is absent. Section and key names match without regard to
// letter case, the first occurrence counts, blanks around the value are dropped and so is one pair
// of matching quotes around it. Windows: GetPrivateProfileStringW. POSIX: a small reader of the
// same rules over a file in the ANSI code page.
std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& fallback);

}  // namespace platform
