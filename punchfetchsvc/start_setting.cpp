// Start parameters of the download service filtered to the settings it knows.
#include "punchfetchsvc/start_setting.h"

#include <algorithm>

namespace punchfetchsvc {

std::optional<std::pair<std::string, std::string>> StartSetting(std::string_view parameter) {
  const std::size_t equals = parameter.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view name = parameter.substr(0, equals);
  if (std::find(kStartSettings.begin(), kStartSettings.end(), name) == kStartSettings.end()) {
    return std::nullopt;
  }
  return std::pair<std::string, std::string>(name, parameter.substr(equals + 1));
}

}  // namespace punchfetchsvc
