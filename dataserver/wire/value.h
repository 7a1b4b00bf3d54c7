// Typed values that travel on the wire: NULL, integer, real, text (UTF-8) and local date-time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dataserver {

struct DateTime {
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  bool operator==(const DateTime&) const = default;
  // True when every part is in range and the day exists in its month.
  bool IsValid() const;
  // "yyyy-mm-dd hh:mm:ss", with ".zzz" only when the milliseconds are not 0.
  std::string ToText() const;
  // Reads "yyyy-mm-dd", "yyyy-mm-dd hh:mm[:ss[.fff]]" (a 'T' may stand for the space).
  static std::optional<DateTime> Parse(std::string_view text);
};

using Value = std::variant<std::monostate, int64_t, double, std::string, DateTime>;

inline bool IsNull(const Value& v) {
  return std::holds_alternative<std::monostate>(v);
}
// The value as text: "" for NULL, decimal for numbers, ToText for date-times.
std::string ValueToText(const Value& v);
// The value as an integer; text must be a whole decimal number. Empty for NULL or non-numbers.
std::optional<int64_t> ValueToInteger(const Value& v);

// A named value: a query's :NAME or a procedure's @NAME parameter.
struct Param {
  std::string name;
  Value value;
  bool operator==(const Param&) const = default;
};

// Compares parameter or column names as the server does: ASCII letter case ignored, and one
// leading ':' or '@' ignored on either side.
bool SameName(std::string_view a, std::string_view b);
// The name without its leading ':' or '@'.
std::string_view BareName(std::string_view name);

}  // namespace dataserver
