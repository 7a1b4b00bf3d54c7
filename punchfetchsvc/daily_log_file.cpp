// Appending to the day's log file and removing the files that have become too old.
#include "punchfetchsvc/daily_log_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/codepage.h"
#include "platform/console_text.h"
#include "platform/error_text.h"
#include "platform/file_ops.h"

namespace punchfetchsvc {
namespace {

// Write makes sure the folder exists, cleans up when the day differs from the last one cleaned,
// then opens, appends and flushes, so no file stays open between calls. PathFor builds the names
// that DayOfName parses back during the cleanup; the two must keep the same format. A folder or
// file that cannot be written goes through Failed, whose flag Write clears after the next line
// that succeeds.
constexpr std::string_view kExtension = ".log";

std::chrono::sys_days DayOf(const platform::LocalDateTime& time) {
  return std::chrono::year_month_day{std::chrono::year{time.year},
                                     std::chrono::month{static_cast<unsigned>(time.month)},
                                     std::chrono::day{static_cast<unsigned>(time.day)}};
}

// The day of a file named prefix + YYYYMMDD + ".log"; none for any other name.
std::optional<std::chrono::sys_days> DayOfName(std::string_view name, std::string_view prefix) {
  // The exact length keeps the slice below in range and leaves no room for extra characters:
  // prefix "svc" needs 3 + 8 + 4 = 15.
  if (name.size() != prefix.size() + 8 + kExtension.size() || !name.starts_with(prefix) ||
      !name.ends_with(kExtension)) {
    return std::nullopt;
  }
  int value[3] = {};
  const std::string_view digits = name.substr(prefix.size(), 8);
  const std::size_t widths[3] = {4, 2, 2};
  std::size_t at = 0;
  for (int part = 0; part < 3; ++part) {
    for (std::size_t i = 0; i < widths[part]; ++i, ++at) {
      if (digits[at] < '0' || digits[at] > '9') return std::nullopt;
      value[part] = value[part] * 10 + (digits[at] - '0');
    }
  }
  const std::chrono::year_month_day day{std::chrono::year{value[0]},
                                        std::chrono::month{static_cast<unsigned>(value[1])},
                                        std::chrono::day{static_cast<unsigned>(value[2])}};
  // Converting an impossible date would shift it instead of failing: 20240231 would become 2
  // March.
  if (!day.ok()) return std::nullopt;
  return std::chrono::sys_days{day};
}

}  // namespace

DailyLogFile::DailyLogFile(std::string folder, std::string prefix, int keep_days,
                           FailureReport report)
    : folder_(std::move(folder)),
      prefix_(std::move(prefix)),
      keep_days_(keep_days),
      report_(std::move(report)) {}

std::string DailyLogFile::PathFor(const platform::LocalDateTime& day) const {
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", day.year, day.month, day.day);
  return folder_ + prefix_ + date + std::string(kExtension);
}

bool DailyLogFile::Write(const std::string& line, const platform::LocalDateTime& now) {
  if (std::error_code reason; !platform::CreateDirectories(folder_, &reason))
    return Failed(folder_, platform::ErrorText(reason));
  const std::chrono::sys_days today = DayOf(now);
  // cleaned_day_ starts at 1970-01-01, so the first line after a start cleans up too.
  if (today != cleaned_day_) {
    RemoveOldFiles(today);
    cleaned_day_ = today;
  }
  const std::string path = PathFor(now);
  // Cleared so that an older call's error is not reported as this one's.
  errno = 0;
  std::ofstream file(platform::Utf8Path(path), std::ios::binary | std::ios::app);
  file << platform::Utf8ToAnsi(line) << "\r\n";
  // Without the flush, a write error could surface only when the stream closes, after the check
  // below.
  file.flush();
  // The C library's errno is the only reason a stream leaves behind.
  if (!file.good()) {
    return Failed(path, platform::ErrorText({errno != 0 ? errno : EIO, std::generic_category()}));
  }
  failing_ = false;
  return true;
}

bool DailyLogFile::Failed(const std::string& path, const std::string& reason) {
  if (!failing_ && report_) report_(path, reason);
  failing_ = true;
  return false;
}

void DailyLogFile::RemoveOldFiles(std::chrono::sys_days today) const {
  // With keep_days_ 30 and today 2024-03-31 this is 2024-03-01: that day's file stays, 20240229
  // goes.
  const std::chrono::sys_days oldest_kept = today - std::chrono::days{keep_days_};
  std::error_code error;
  // With the error code, a folder that cannot be listed ends the loop instead of throwing.
  for (std::filesystem::directory_iterator it(platform::Utf8Path(folder_), error), end;
       !error && it != end; it.increment(error)) {
    const std::string name = platform::PathUtf8(it->path().filename());
    const auto day = DayOfName(name, prefix_);
    if (day && *day < oldest_kept) platform::RemoveFile(folder_ + name);
  }
}

}  // namespace punchfetchsvc
