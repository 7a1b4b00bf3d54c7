// What the download benchmarks run the cycle with: a disk host that asks nobody anything, a view
// that keeps only the last log line, and a clock fixed outside the demo view's current minute.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "attendance/data_module.h"
#include "attendance/disk_host.h"
#include "attendance/download_presenter.h"
#include "attendance/download_view.h"
#include "attendance/record_store.h"
#include "dataserver/client/client.h"
#include "platform/local_time.h"

namespace bench {

class BenchHost : public attendance::DiskHost {
 public:
  explicit BenchHost(std::string folder) : DiskHost(std::move(folder)) {}
  void ShowErrorBox(const std::string&, const std::string&) override {}
  bool ShellOpen(const std::string&) override { return false; }
  void EndProgram() override {}
};

class QuietView : public attendance::DownloadView {
 public:
  void AppendLog(const std::string& line) override { last_line = line; }
  void SetTimerEnabled(bool) override {}
  void SetButtonEnabled(bool) override {}
  void DelayPumping(int) override {}
  std::string last_line;
};

// A clock outside the demo view's current minute, so the device stays due for every iteration.
class FixedClock : public attendance::DownloadClock {
 public:
  platform::LocalDateTime Now() override { return {2012, 6, 5, 8, 0, 7}; }
  std::string Text(const platform::LocalDateTime& time) override {
    return platform::ShortDateLongTime(time);
  }
};

// What a benchmark's download cycle runs with: the data module of the program folder `folder`
// (ending in '/', with its dbcon.dll), and an administrator's link to the server on `port` that
// sets the database up again between rounds.
struct QuietCycleParts {
  QuietCycleParts(std::string folder, std::uint16_t port)
      : host(std::move(folder)), dm(host), user(attendance::StartUserValues()), store(dm, user) {
    dm.DataModuleCreate();
    dataserver::ConnectOptions options;
    options.port = port;
    admin.Connect(options);
  }

  BenchHost host;
  attendance::TdllDM dm;
  const attendance::SysUserValues user;
  attendance::RecordStore store;
  QuietView view;
  FixedClock clock;
  dataserver::Client admin;
};

}  // namespace bench
