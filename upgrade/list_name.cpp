// Name checks for list entries: lexical rules first, then the links actually on disk.
#include "upgrade/list_name.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "platform/file_ops.h"

namespace upgrade {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

// Windows resolves these names to devices in every folder, whatever extension follows.
bool IsDeviceName(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  const std::string upper = Upper(base);
  static constexpr std::array<std::string_view, 6> kFixed = {"CON", "PRN",    "AUX",
                                                             "NUL", "CONIN$", "CONOUT$"};
  if (std::find(kFixed.begin(), kFixed.end(), upper) != kFixed.end()) return true;
  if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0)) {
    return false;
  }
  const std::string_view number = std::string_view(upper).substr(3);
  // A digit, or the superscripts one to three (UTF-8), which Windows also takes as port numbers.
  return (number.size() == 1 && std::isdigit(static_cast<unsigned char>(number[0]))) ||
         number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

// ".." and the forms Windows reads as ".." after dropping trailing dots and blanks ("...", ".. ").
bool IsParentComponent(std::string_view component) {
  return std::count(component.begin(), component.end(), '.') >= 2 &&
         component.find_first_not_of(". ") == std::string_view::npos;
}

bool IsInside(const std::string& path, const std::string& folder) {
  if (path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || IsSeparator(folder.back()) ||
         IsSeparator(path[folder.size()]);
}

}  // namespace

bool IsAllowedName(std::string_view name) {
  if (name.empty() || IsSeparator(name.front()) || IsSeparator(name.back())) return false;
  if (name.find(':') != std::string_view::npos) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(name.find_first_of("\\/", start), name.size());
    const std::string_view component = name.substr(start, end - start);
    if (IsParentComponent(component) || IsDeviceName(component)) return false;
    if (end == name.size()) return true;
    start = end + 1;
  }
}

std::string LocalPath(const std::string& app_path, std::string_view name) {
  std::string path = app_path;
  path.append(name);
  if (platform::kPathSeparator != '\\') {
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(app_path.size()), path.end(), '\\',
                 platform::kPathSeparator);
  }
  return path;
}

bool LeavesThroughLink(const std::string& app_path, std::string_view name) {
  return LinkCheck(app_path).Leaves(name);
}

LinkCheck::LinkCheck(std::string app_path)
    : app_path_(std::move(app_path)), base_(platform::RealPath(app_path_)) {}

bool LinkCheck::Leaves(std::string_view name) {
  if (!base_) return false;  // no folder yet, so no link inside it either
  const std::string local = LocalPath(app_path_, name);
  const std::optional<std::string> real = Resolve(local, local.size());
  return !real || !IsInside(*real, *base_);  // none: a dangling link, where it leads is not known
}

std::optional<std::string> LinkCheck::Resolve(const std::string& local, size_t end) {
  if (end < app_path_.size()) return base_;
  const std::string path = local.substr(0, end);
  if (platform::IsLink(path)) return platform::RealPath(path);
  const size_t separator = local.find_last_of("\\/", end - 1);
  std::optional<std::string> real = ResolveFolder(local, separator);
  const std::string_view component =
      std::string_view(local).substr(separator + 1, end - separator - 1);
  // An entry that is no link (or is missing) lies where its folder's real path puts it; an empty
  // or "." component names the folder itself.
  if (real && !component.empty() && component != ".") {
    *real += platform::kPathSeparator;
    *real += component;
  }
  return real;
}

std::optional<std::string> LinkCheck::ResolveFolder(const std::string& local, size_t end) {
  std::string key = local.substr(0, end);
  if (const auto known = folders_.find(key); known != folders_.end()) return known->second;
  std::optional<std::string> real = Resolve(local, end);
  folders_.emplace(std::move(key), real);
  return real;
}

}  // namespace upgrade
