// Local time from localtime_r; the fixed short form of the POSIX builds.
#include <time.h>

#include <cstdio>

#include "platform/local_time.h"

namespace platform {

LocalDateTime LocalNow() {
  const time_t now = time(nullptr);
  tm parts{};
  localtime_r(&now, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

std::string ShortDateLongTime(const LocalDateTime& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%d-%d-%d %d:%02d:%02d", time.year, time.month, time.day,
                time.hour, time.minute, time.second);
  return text;
}

}  // namespace platform
