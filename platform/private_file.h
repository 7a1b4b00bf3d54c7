// Writing a file that holds a secret, readable by its owner alone.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// Creates or replaces the file (path in UTF-8) with `text`. POSIX: created with mode 0600 and set
// to it, so no other user can read it at any moment. Windows: the file takes its folder's access
// list, which is where Windows keeps who may read. False on failure, with `reason` set.
bool WritePrivateFile(const std::string& path, std::string_view text,
                      std::error_code* reason = nullptr);

}  // namespace platform
