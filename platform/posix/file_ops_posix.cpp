// File operations over stat(2), unlink(2), renameat2(2) and mkdir(2).
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/error_text.h"
#include "platform/file_ops.h"
#include "platform/posix/last_error.h"

namespace platform {

using posix::LastError;

// Wraps POSIX file calls so that they answer with a bool or an optional; the operations hand the
// system's reason to the caller through Failed, whose false doubles as their result. Queries also
// give false when the path cannot be examined. stat follows links while lstat looks at the link
// itself, which decides what each function sees.
bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool RemoveFile(const std::string& path, std::error_code* reason) {
  struct stat st;
  // With lstat a link to a folder is not a folder: the link is removed and its target stays.
  if (lstat(path.c_str(), &st) != 0) return Failed(reason, LastError());
  if (S_ISDIR(st.st_mode)) return Failed(reason, std::make_error_code(std::errc::is_a_directory));
  return unlink(path.c_str()) == 0 || Failed(reason, LastError());
}

bool RenameFile(const std::string& from, const std::string& to, std::error_code* reason) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return Failed(reason, LastError());
  // File systems without RENAME_NOREPLACE: a hard link also refuses an existing name.
  if (link(from.c_str(), to.c_str()) != 0) return Failed(reason, LastError());
  // Until this unlink the file has both names, and a failure here leaves both.
  return unlink(from.c_str()) == 0 || Failed(reason, LastError());
}

bool CreateDirectories(const std::string& path, std::error_code* reason) {
  // Starting at 1 skips a leading '/': "/a/b" makes "/a", then, with end at npos, the whole
  // "/a/b".
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
      return Failed(reason, LastError());
    if (end == std::string::npos) break;
  }
  // The last name exists but is no folder: a file in the way.
  return IsDirectory(path) || Failed(reason, std::make_error_code(std::errc::file_exists));
}

std::optional<std::string> RealPath(const std::string& path, std::error_code* reason) {
  // Given a null buffer, realpath allocates the result with malloc, so free must release it.
  const std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) {
    Failed(reason, LastError());
    return std::nullopt;
  }
  return std::string(resolved.get());
}

}  // namespace platform
