// Relative names of the server's list: which stay inside the program folder, and their local paths.
#pragma once

#include <string>
#include <string_view>

namespace upgrade {

// False for a name that would leave the folder or name something other than a plain file: empty,
// a leading slash or backslash, a colon (drive, stream), a ".." component (also with trailing dots
// or blanks, which Windows drops), a trailing separator, or a Windows device name (CON, NUL, COM1,
// ... with or without extension). Judged the same on every platform.
bool IsAllowedName(std::string_view name);

// `app_path` + `name`, the list's backslashes turned into the platform's separator.
std::string LocalPath(const std::string& app_path, std::string_view name);

// True when the part of LocalPath(app_path, name) that exists resolves, through a symbolic link or
// junction, to a place outside `app_path`.
bool LeavesThroughLink(const std::string& app_path, std::string_view name);

}  // namespace upgrade
