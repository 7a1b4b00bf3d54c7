// Relative names of the server's list: which stay inside the program folder, and their local paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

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

// LeavesThroughLink for the many names of one list: `app_path` and every folder are resolved once,
// so a name costs one look at its own entry. The answers assume the folders stay as they were.
class LinkCheck {
 public:
  explicit LinkCheck(std::string app_path);
  bool Leaves(std::string_view name);

 private:
  // The real path of local.substr(0, end), a path below app_path_ ending at a component: a link is
  // resolved, anything else (also nothing) is taken as its parent's real path plus its name.
  std::optional<std::string> Resolve(const std::string& local, size_t end);
  std::optional<std::string> ResolveFolder(const std::string& local, size_t end);

  const std::string app_path_;
  const std::optional<std::string> base_;  // app_path_'s real path; none while it is missing
  std::unordered_map<std::string, std::optional<std::string>> folders_;
};

}  // namespace upgrade
