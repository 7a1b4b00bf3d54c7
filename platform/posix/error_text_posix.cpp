// ErrorText on POSIX: the library's own text, already UTF-8.
#include "platform/error_text.h"

namespace platform {

std::string ErrorText(const std::error_code& code) { return code.message(); }

}  // namespace platform
