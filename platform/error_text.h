// The text of an error code from the system or a library (asio, std::filesystem) as UTF-8, and
// how the functions of this layer hand the system's reason for a failure to their callers.
#pragma once

#include <string>
#include <system_error>

namespace platform {

// Functions here that can fail for a system reason take a last parameter
// `std::error_code* reason = nullptr`: when it is given, a failure stores the system's reason in
// it (a success leaves it alone). Callers put it into their own messages through ErrorText.

// Windows gives these texts in the ANSI code page and ends them with a line break; POSIX in the
// locale's encoding, UTF-8 here. The result is UTF-8 without a line break.
std::string ErrorText(const std::error_code& code);

// Stores `code` in `*reason` when the caller asked for it. False, so that a failing path reads
// `return Failed(reason, code);`.
inline bool Failed(std::error_code* reason, std::error_code code) {
  if (reason != nullptr) *reason = code;
  return false;
}

}  // namespace platform
