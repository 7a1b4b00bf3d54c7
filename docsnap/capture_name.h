// Names of captured and joined pictures: date, time and a number from 0 to 999.
#pragma once

#include <string>
#include <string_view>

#include "platform/local_time.h"

namespace docsnap {

// "yyyymmdd" + "hhmmss" + the number without leading zeros + `ending` (".jpg" or "combin.jpg").
std::string PictureName(const platform::LocalDateTime& time, int number, std::string_view ending);

// Where the names' time and number come from.
class NameSource {
 public:
  virtual ~NameSource() = default;
  virtual platform::LocalDateTime Now() = 0;
  // A pseudo-random number from 0 to 999.
  virtual int Draw() = 0;
};

// The local clock and a seeded pseudo-random generator.
class SystemNameSource final : public NameSource {
 public:
  SystemNameSource();
  platform::LocalDateTime Now() override { return platform::LocalNow(); }
  int Draw() override;

 private:
  unsigned state_;
};

}  // namespace docsnap
