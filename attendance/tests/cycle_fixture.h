// Test fixture of the download cycle: a demo HRM database served by the real dataserver program,
// the data module linked to it, a recording view, a fixed clock and a program folder; terminals
// are the in-memory simulator, with hooks for the moments a test must act in.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "attendance/dbcon_record.h"
#include "attendance/download_presenter.h"
#include "attendance/record_store.h"
#include "attendance/tests/demo_server.h"
#include "attendance/tests/recording_host.h"
#include "dataserver/client/client.h"
#include "platform/codepage.h"
#include "sim/terminal/simulated_terminal.h"

namespace attendance::testing {

using sim::CallFailure;
using sim::EnrolmentMode;
using sim::SimulatedPunch;
using sim::SimulatedTerminal;
using sim::SimulatedTerminalConfig;

// What the window would show: log lines, and the timer, button and waits as events in order;
// the program's stop request as a test sets it.
class RecordingView : public DownloadView {
 public:
  void AppendLog(const std::string& line) override { log.push_back(line); }
  void AppendErrorLog(const std::string& line) override {
    log.push_back(line);
    errors.push_back(line);
  }
  void SetTimerEnabled(bool enabled) override {
    timer = enabled;
    events.push_back(enabled ? "timer on" : "timer off");
  }
  void SetButtonEnabled(bool enabled) override {
    button = enabled;
    events.push_back(enabled ? "button on" : "button off");
  }
  void DelayPumping(int milliseconds) override {
    events.push_back("wait " + std::to_string(milliseconds));
  }
  bool StopRequested() override { return stop_requested && stop_requested(); }

  std::vector<std::string> log;
  std::vector<std::string> errors;  // the log lines that report errors
  std::vector<std::string> events;
  std::function<bool()> stop_requested;  // none: never asked to stop
  bool timer = true;
  bool button = true;
};

class FixedClock : public DownloadClock {
 public:
  platform::LocalDateTime Now() override { return now; }
  std::string Text(const platform::LocalDateTime& time) override {
    return platform::ShortDateLongTime(time);
  }

  platform::LocalDateTime now{2012, 6, 5, 8, 0, 7};
};

// The simulator with a hook before the n-th record read (either mode) and one before the clear.
class HookedTerminal : public SimulatedTerminal {
 public:
  using SimulatedTerminal::SimulatedTerminal;

  std::optional<PunchRecord> NextRecord(std::int32_t machine_number) override {
    BeforeRead();
    return SimulatedTerminal::NextRecord(machine_number);
  }
  bool ClearRecords(std::int32_t machine_number) override {
    if (before_clear) before_clear();
    return SimulatedTerminal::ClearRecords(machine_number);
  }

  int read_hook_at = 0;  // 1: before the first record read
  std::function<void()> before_read;
  std::function<void()> before_clear;

 private:
  void BeforeRead() {
    if (++reads_ == read_hook_at && before_read) before_read();
  }
  int reads_ = 0;
};

class CycleFixture : public ::testing::Test {
 protected:
  explicit CycleFixture(DemoStore store = DemoStore::kSqlite) : server_("", store) {
    const std::string bytes =
        WriteDbConRecord({"127.0.0.1", server_.port(), "", 0}, platform::Utf8ToAnsi(DbConKeyText));
    std::ofstream(server_.dir() / "dbcon.dll", std::ios::binary) << bytes;
    dm_.DataModuleCreate();
    dataserver::ConnectOptions options;
    options.port = server_.port();
    admin_.Connect(options);
    // Nothing is due unless a test says so.
    Execute("update TIMMAC set MAC007 = ''");
  }

  // A presenter over `terminal` as the given program would run it.
  std::unique_ptr<DownloadPresenter> Presenter(AttendanceTerminal& terminal,
                                               CyclePolicy policy = kTrayCycle) {
    return std::make_unique<DownloadPresenter>(dm_, store_, terminal, view_, clock_,
                                               ProgramFolder(), policy);
  }

  std::string ProgramFolder() const { return host_.ProgramFolder(); }
  std::filesystem::path RecFolder() const { return server_.dir() / "Rec"; }

  // The device is due in the server's current minute and the next (against a minute's turn).
  // The next minute is worked out here: date arithmetic differs between the stores.
  void MakeDue(int mac001) {
    const std::string minute = Scalar("select CONVERT(char(5),getdate(),108)");
    const int next = (std::stoi(minute.substr(0, 2)) * 60 + std::stoi(minute.substr(3)) + 1) % 1440;
    char next_minute[8];
    std::snprintf(next_minute, sizeof next_minute, "%02d:%02d", next / 60, next % 60);
    Execute("update TIMMAC set MAC007 = '07:00," + minute + "," + next_minute +
            "' where MAC001 = " + std::to_string(mac001));
  }

  // Device 2, the demo's TCP/IP terminal, is reached at `port` on loopback.
  void ServeDevice2At(std::uint16_t port) {
    Execute("update TIMMAC set MAC013 = '127.0.0.1', MAC010 = " + std::to_string(port) +
            " where MAC001 = 2");
  }

  void Execute(const std::string& statement) {
    Admin([&] { admin_.Execute(statement); });
  }

  // All rows of a statement, each value as text.
  std::vector<std::vector<std::string>> Rows(const std::string& select) {
    dataserver::ResultSet result;
    Admin([&] { result = admin_.Query(select); });
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : result.rows) {
      rows.emplace_back();
      for (const auto& value : row) rows.back().push_back(dataserver::ValueToText(value));
    }
    return rows;
  }
  std::string Scalar(const std::string& select) { return Rows(select).at(0).at(0); }

  // The SYSLOG messages, oldest first, each with its user and code.
  std::vector<std::vector<std::string>> SysLog() {
    return Rows("select LOG002, LOG004, LOG005 from SYSLOG order by LOG001");
  }

  // Every file under Rec by name, with its bytes.
  std::vector<std::pair<std::string, std::string>> TextCopies() const {
    std::vector<std::pair<std::string, std::string>> files;
    if (!std::filesystem::exists(RecFolder())) return files;
    for (const auto& entry : std::filesystem::directory_iterator(RecFolder())) {
      std::ifstream in(entry.path(), std::ios::binary);
      files.emplace_back(entry.path().filename().string(),
                         std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // Runs a command on the test's own link, once more on a new link when the server was
  // restarted under it.
  template <typename Command>
  void Admin(Command command) {
    try {
      if (!admin_.IsConnected()) Reconnect();
      command();
    } catch (const dataserver::ClientError&) {
      Reconnect();
      command();
    }
  }

  void Reconnect() {
    dataserver::ConnectOptions options;
    options.port = server_.port();
    admin_.Connect(options);
  }

  DemoServer server_;
  RecordingHost host_{server_.dir()};
  TdllDM dm_{host_};
  SysUserValues user_ = StartUserValues();
  RecordStore store_{dm_, user_};
  RecordingView view_;
  FixedClock clock_;
  dataserver::Client admin_;
};

// A punch at 2012-06-05 07:MM:SS.
inline SimulatedPunch Punch(const std::string& text, int minute, int second,
                            std::int32_t number = 0) {
  return {text, number, {2012, 6, 5, 7, minute, second}};
}

// A text terminal with this machine number and punches, changed by `tweak`.
inline SimulatedTerminalConfig Terminal(
    std::int32_t machine_number, std::vector<SimulatedPunch> punches = {},
    const std::function<void(SimulatedTerminalConfig&)>& tweak = nullptr) {
  SimulatedTerminalConfig config;
  config.machine_number = machine_number;
  config.punches = std::move(punches);
  if (tweak) tweak(config);
  return config;
}

}  // namespace attendance::testing
