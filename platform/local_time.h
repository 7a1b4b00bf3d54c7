// The local date and time now, and its text for people in the system's own short form.
#pragma once

#include <string>

namespace platform {

struct LocalDateTime {
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;

  bool operator==(const LocalDateTime&) const = default;
};

// The wall clock in the local time zone, to the second.
LocalDateTime LocalNow();

// The short date, a blank and the long time (UTF-8). Windows: the user's locale formats. POSIX:
// year, month and day without leading zeros joined by "-", a blank, the hour without a leading
// zero and two-digit minutes and seconds: "2012-6-5 8:00:07".
std::string ShortDateLongTime(const LocalDateTime& time);

}  // namespace platform
