// AppPath behind a mutex, so concurrent writers and readers never see a torn string.
#include "upgrade/app_path.h"

#include <mutex>

#include "platform/file_ops.h"

namespace upgrade {
namespace {

std::mutex& Guard() {
  static std::mutex mutex;
  return mutex;
}

std::string& Value() {
  static std::string value;
  return value;
}

}  // namespace

void SetAppPath(const std::string& folder) {
  std::string value = folder;
  if (value.empty() || (value.back() != platform::kPathSeparator && value.back() != '/')) {
    value += platform::kPathSeparator;
  }
  std::lock_guard lock(Guard());
  Value() = std::move(value);
}

std::string AppPath() {
  std::lock_guard lock(Guard());
  return Value();
}

}  // namespace upgrade
