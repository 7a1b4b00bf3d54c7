// The error the upgrade engine raises for a malformed file list or an unusable local file.
#pragma once

#include <stdexcept>
#include <string>

namespace upgrade {

class UpgradeError : public std::runtime_error {
 public:
  explicit UpgradeError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace upgrade
