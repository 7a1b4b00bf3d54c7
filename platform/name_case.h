// File names compared as Windows compares them: without regard to letter case.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The UTF-8 name with every letter in upper case, one UTF-16 unit at a time as Windows folds
// names; two names that Windows takes for one give the same text.
std::u16string UpperCaseName(std::string_view utf8);

}  // namespace platform
