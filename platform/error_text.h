// The text of an error code from the system or a library (asio, std::filesystem) as UTF-8.
#pragma once

#include <string>
#include <system_error>

namespace platform {

// Windows gives these texts in the ANSI code page; POSIX in the locale's encoding, UTF-8 here.
std::string ErrorText(const std::error_code& code);

}  // namespace platform
