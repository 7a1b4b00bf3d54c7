// The settings a start parameter may give the download service for one run.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace punchfetchsvc {

// The environment variables the service reads: timeAutoDown's interval for tests, and the
// terminal files' folder of the substitute terminal SDK in the service's process.
inline constexpr std::array<std::string_view, 2> kStartSettings = {"HRM_TEST_TIMER_MS",
                                                                   "HRM_TERMINAL_FOLDER"};

// NAME and VALUE of a start parameter NAME=VALUE whose NAME is one of kStartSettings, exactly;
// none for any other parameter, which sets nothing.
std::optional<std::pair<std::string, std::string>> StartSetting(std::string_view parameter);

}  // namespace punchfetchsvc
