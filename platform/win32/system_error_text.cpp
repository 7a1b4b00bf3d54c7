// SystemErrorText over ErrorText, which already has the system's words without the line break.
#include "platform/win32/system_error_text.h"

#include <system_error>

#include "platform/error_text.h"

namespace platform::win32 {

std::string SystemErrorText(unsigned long code) {
  return ErrorText(std::error_code(static_cast<int>(code), std::system_category())) + " (" +
         std::to_string(code) + ")";
}

}  // namespace platform::win32
