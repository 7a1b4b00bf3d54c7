// Conversions and checks of wire values.
#include "dataserver/wire/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace dataserver {
namespace {

// Converts wire values to and from text and compares names, without locale-dependent parsing.
// DateTime::Parse moves one shared position through the text: ReadNumber and Expect each advance
// it on success, and the first failure ends the parse. IsValid then judges the collected parts as
// a whole, so syntax and calendar rules stay apart. ValueToText and ValueToInteger choose their
// conversion by the alternative the variant holds, and SameName compares what BareName leaves of
// two names.
bool IsLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` must be 1 to 12, because it indexes the table directly.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Reads exactly `digits` decimal digits at `pos`.
bool ReadNumber(std::string_view text, size_t& pos, size_t digits, int& out) {
  // On failure neither `pos` nor `out` changes. Signs and blanks are not digits, so "+5" fails as
  // a two-digit number.
  if (pos + digits > text.size()) return false;
  int value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += digits;
  out = value;
  return true;
}

bool Expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool DateTime::IsValid() const {
  // The month test must stay ahead of DaysInMonth, which would otherwise index outside its table.
  // 2023-02-29 fails here, 2024-02-29 passes.
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
         minute <= 59 && second >= 0 && second <= 59 && millisecond >= 0 && millisecond <= 999;
}

std::string DateTime::ToText() const {
  char buffer[32];
  if (millisecond != 0) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day,
                  hour, minute, second, millisecond);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                  minute, second);
  }
  return buffer;
}

std::optional<DateTime> DateTime::Parse(std::string_view text) {
  DateTime t;
  size_t pos = 0;
  if (!ReadNumber(text, pos, 4, t.year) || !Expect(text, pos, '-') ||
      !ReadNumber(text, pos, 2, t.month) || !Expect(text, pos, '-') ||
      !ReadNumber(text, pos, 2, t.day)) {
    return std::nullopt;
  }
  // A date alone leaves the time at midnight; once a separator follows, hours and minutes are
  // required.
  if (pos < text.size()) {
    if (text[pos] != ' ' && text[pos] != 'T') return std::nullopt;
    ++pos;
    if (!ReadNumber(text, pos, 2, t.hour) || !Expect(text, pos, ':') ||
        !ReadNumber(text, pos, 2, t.minute)) {
      return std::nullopt;
    }
    if (pos < text.size() && (!Expect(text, pos, ':') || !ReadNumber(text, pos, 2, t.second))) {
      return std::nullopt;
    }
    if (pos < text.size()) {
      if (!Expect(text, pos, '.')) return std::nullopt;
      // Fractions of any length: keep the milliseconds.
      const size_t start = pos;
      // Each digit weighs a tenth of the one before, and from the fourth on the weight is 0: ".5"
      // gives 500, ".1239" gives 100 + 20 + 3 = 123, cut off rather than rounded.
      int scale = 100;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        t.millisecond += (text[pos] - '0') * scale;
        scale /= 10;
        ++pos;
      }
      if (pos == start) return std::nullopt;
    }
  }
  if (pos != text.size() || !t.IsValid()) return std::nullopt;
  return t;
}

std::string ValueToText(const Value& v) {
  struct Visitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const {
      char buffer[32];
      // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as "0.3".
      std::snprintf(buffer, sizeof buffer, "%.15g", d);
      return buffer;
    }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const DateTime& t) const { return t.ToText(); }
  };
  return std::visit(Visitor{}, v);
}

std::optional<int64_t> ValueToInteger(const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) {
    // The bounds lie just inside the int64_t range, so the cast cannot overflow. It drops the
    // fraction: 2.9 gives 2, -2.9 gives -2.
    if (std::isfinite(*d) && *d >= -9.2e18 && *d <= 9.2e18) return static_cast<int64_t>(*d);
    return std::nullopt;
  }
  if (const auto* s = std::get_if<std::string>(&v)) {
    int64_t result = 0;
    const char* first = s->data();
    const char* last = first + s->size();
    // from_chars accepts a leading '-' but no '+', so the plus is stepped over first.
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, result);
    if (error == std::errc() && end == last && first != last) return result;
  }
  return std::nullopt;
}

std::string_view BareName(std::string_view name) {
  if (!name.empty() && (name.front() == ':' || name.front() == '@')) name.remove_prefix(1);
  return name;
}

bool SameName(std::string_view a, std::string_view b) {
  a = BareName(a);
  b = BareName(b);
  if (a.size() != b.size()) return false;
  // From the end, where names such as @CDA001 and @CDA002 differ; case folded only where the
  // bytes differ, as they seldom do between a name and its own spelling.
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i] && Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace dataserver
