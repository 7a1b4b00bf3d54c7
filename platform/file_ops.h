// File operations beyond reading: existence, delete, rename without overwrite, folder chains and
// the real path behind links. Paths are UTF-8; `reason` receives why a call failed (error_text.h).
#pragma once

#include <optional>
#include <string>
#include <system_error>

namespace platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// A regular file, or a link to one; a folder is not a file.
bool IsFile(const std::string& path);
bool IsDirectory(const std::string& path);
// Anything under that name, links not followed (a dangling link exists).
bool EntryExists(const std::string& path);
// A symbolic link (Windows: any reparse point, junctions included), not followed.
bool IsLink(const std::string& path);

// Deletes a file (never a folder). Windows refuses read-only files and files in use.
bool RemoveFile(const std::string& path, std::error_code* reason = nullptr);
// Renames a file; fails when `to` exists, so nothing is overwritten.
bool RenameFile(const std::string& from, const std::string& to, std::error_code* reason = nullptr);
// Creates the folder with every missing parent; true when it exists afterwards.
bool CreateDirectories(const std::string& path, std::error_code* reason = nullptr);

// `folder` ending in a separator, one appended when it has none (an empty folder becomes the root
// of the relative names: just the separator).
inline std::string WithSeparator(std::string folder) {
  if (folder.empty() || (folder.back() != kPathSeparator && folder.back() != '/')) {
    folder += kPathSeparator;
  }
  return folder;
}

// The absolute path with every link resolved; empty when the entry cannot be reached.
std::optional<std::string> RealPath(const std::string& path, std::error_code* reason = nullptr);

}  // namespace platform
