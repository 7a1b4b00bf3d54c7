// What the download cycle needs from the window around it: the log, the timer and the button,
// the record list, the waits that keep the window answering, and the clock.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/local_time.h"

namespace attendance {

// The window's side of the cycle. The tray window shows these; the service's hidden window keeps
// them to itself; tests record them.
class DownloadView {
 public:
  virtual ~DownloadView() = default;

  // Appends one line to memoLog (UTF-8). Nothing trims the log.
  virtual void AppendLog(const std::string& line) = 0;
  // Appends a line that reports an error; a view whose log nobody watches (the service's) also
  // reports it where an operator looks.
  virtual void AppendErrorLog(const std::string& line) { AppendLog(line); }
  // timeAutoDown: enabling starts its interval anew (TimedView keeps the rule).
  virtual void SetTimerEnabled(bool enabled) = 0;
  // btnDown (手动下载); the service has none and ignores it.
  virtual void SetButtonEnabled(bool enabled) = 0;
  // Returns after `milliseconds` on the tick counter, handling the window's pending messages
  // meanwhile.
  virtual void DelayPumping(int milliseconds) = 0;
  // True once the program is asked to stop (a service stop, SIGTERM): the cycle then reads and
  // stores no further punch and leaves the terminal's records where they are. Asked between
  // records, so it answers at once, and from any thread (the parallel mode's workers ask too).
  virtual bool StopRequested() { return false; }
};

// memoGLog: the lines of one terminal's download, which are both the count of records read and
// the content of the text copy.
class RecordList {
 public:
  virtual ~RecordList() = default;

  virtual void Clear() = 0;
  virtual void Add(std::string line) = 0;
  virtual std::size_t Count() const = 0;
  // Every line in order (UTF-8), without line ends.
  virtual const std::vector<std::string>& Lines() const = 0;
};

// The record list both windows use: it is hidden, so it lives in memory rather than in a control,
// where each added line would cost the length of the whole text.
class MemoryRecordList final : public RecordList {
 public:
  void Clear() override { lines_.clear(); }
  void Add(std::string line) override { lines_.push_back(std::move(line)); }
  std::size_t Count() const override { return lines_.size(); }
  const std::vector<std::string>& Lines() const override { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// The local time the cycle stamps its lines, file names and rows with, and its text for people.
class DownloadClock {
 public:
  virtual ~DownloadClock() = default;

  virtual platform::LocalDateTime Now() = 0;
  // The system's short date and long time, as in "2012-6-5 8:00:07".
  virtual std::string Text(const platform::LocalDateTime& time) = 0;
};

// The machine's clock and its formats.
class SystemClock final : public DownloadClock {
 public:
  platform::LocalDateTime Now() override { return platform::LocalNow(); }
  std::string Text(const platform::LocalDateTime& time) override {
    return platform::ShortDateLongTime(time);
  }
};

}  // namespace attendance
