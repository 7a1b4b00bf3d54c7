// The download service's own log: one file per day below the program folder, so that what a
// service without a desktop did (and every error inside a cycle) is on record.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/local_time.h"

namespace punchfetchsvc {

// Files `prefix`YYYYMMDD.log in one folder. Lines are appended in the ANSI code page with CR LF,
// each flushed to the file before Write returns; readers may open the file meanwhile. Call from
// one thread.
class DailyLogFile {
 public:
  // Why lines are being lost: the file (or folder) that could not be written and the system's
  // reason (UTF-8).
  using FailureReport = std::function<void(const std::string& path, const std::string& reason)>;

  // `folder` ends in the path separator; files of the prefix dated more than `keep_days` days
  // before the day written are removed. `report` hears of the first line that could not be
  // written, and again of the first after one that was: once per spell, not on every line.
  DailyLogFile(std::string folder, std::string prefix, int keep_days, FailureReport report = {});

  // Appends `line` (UTF-8) to the file of `now`'s day, creating the folder and the file as needed;
  // the first line of each day first removes the files that have become too old. False when the
  // line could not be written: the service goes on without its log.
  bool Write(const std::string& line, const platform::LocalDateTime& now);

  // The file of that day.
  std::string PathFor(const platform::LocalDateTime& day) const;

 private:
  void RemoveOldFiles(std::chrono::sys_days today) const;
  bool Failed(const std::string& path, const std::string& reason);

  std::string folder_;
  std::string prefix_;
  int keep_days_;
  FailureReport report_;
  bool failing_ = false;                 // the last line was lost and reported
  std::chrono::sys_days cleaned_day_{};  // the day whose old files were last removed
};

}  // namespace punchfetchsvc
