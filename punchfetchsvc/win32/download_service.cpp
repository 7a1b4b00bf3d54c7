// The download service's start, message loop and stop.
#include "punchfetchsvc/win32/download_service.h"

#include <cstdio>
#include <cwchar>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "attendance/attendance_texts.h"
#include "attendance/dbcon_key_text.h"
#include "attendance/download_policy.h"
#include "attendance/sdk_terminal.h"
#include "platform/console_text.h"
#include "platform/local_time.h"
#include "platform/win32/wide_text.h"

namespace punchfetchsvc {
namespace {

// Days of log files kept before the current one.
constexpr int kLogKeepDays = 30;

// The DWORD value `name` of the settings key, none when it is absent; std::invalid_argument with
// `bad`, the value's path and `expected` for a value of another type or outside [low, high].
std::optional<DWORD> DwordSetting(const wchar_t* name, DWORD low, DWORD high, std::string_view bad,
                                  const std::string& expected) {
  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, name, RRF_RT_REG_DWORD,
                                      nullptr, &value, &size);
  // A missing value and a missing Parameters key both report this status, so a service installed
  // without settings runs on its callers' defaults.
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  // The type filter makes RegGetValueW fail for a value that is not a DWORD. That failure, or any
  // other read error, is therefore reported to the operator with the same text as an out-of-range
  // number.
  if (status != ERROR_SUCCESS || value < low || value > high) {
    throw std::invalid_argument(std::string(bad) + "HKEY_LOCAL_MACHINE\\" +
                                platform::win32::Narrow(kSettingsKey) + "\\" +
                                platform::win32::Narrow(name) + expected);
  }
  return value;
}

}  // namespace

int ParallelSetting() {
  return static_cast<int>(DwordSetting(L"parallel", attendance::kMinParallel,
                                       attendance::kMaxParallel,
                                       attendance::texts::kServiceParallelBad,
                                       std::string(attendance::texts::kServiceParallelExpected) +
                                           std::to_string(attendance::kMaxParallel))
                              .value_or(attendance::kMinParallel));
}

std::chrono::milliseconds IntervalSetting() {
  // The tick interval is both the upper bound and the default: with 51000 ms, a setting of 51001
  // is refused and an absent one gives 51000.
  const auto most = static_cast<DWORD>(attendance::kTickInterval.count());
  return std::chrono::milliseconds(
      DwordSetting(L"interval", 1, most, attendance::texts::kServiceIntervalBad,
                   std::string(attendance::texts::kServiceParallelExpected) + std::to_string(most))
          .value_or(most));
}

bool LiveSetting() {
  return DwordSetting(L"live", 0, 1, attendance::texts::kServiceLiveBad,
                      std::string(attendance::texts::kServiceLiveExpected))
             .value_or(0) == 1;
}

std::string KeyTextSetting() {
  DWORD size = 0;
  // The first call only asks for the size in bytes. Unlike the DWORD settings, a value that is
  // absent or of another type gives an empty text here and throws nothing.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, L"DbConKeyText", RRF_RT_REG_SZ, nullptr,
                   nullptr, &size) != ERROR_SUCCESS) {
    return {};
  }
  // Bytes become characters, with one to spare: "KEY9" with its terminator takes 10 bytes, so 10 /
  // 2 + 1 = 6 characters are reserved and 12 bytes offered to the second call.
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, L"DbConKeyText", RRF_RT_REG_SZ, nullptr,
                   text.data(), &size) != ERROR_SUCCESS) {
    return {};
  }
  // Cuts the terminator and the spare characters, which would otherwise count in the string's
  // length.
  text.resize(wcsnlen(text.c_str(), text.size()));
  return platform::win32::Narrow(text);
}

TQXPunchFetchSvc::TQXPunchFetchSvc(bool console, attendance::network::StopRequested stop_requested)
    : console_(console), stop_requested_(std::move(stop_requested)), host_(console) {}

TQXPunchFetchSvc::~TQXPunchFetchSvc() {
  // Also cleans up after a ServiceStart that failed halfway; after an explicit stop the pointers
  // are already null and nothing happens.
  ServiceStop();
}

bool TQXPunchFetchSvc::ServiceStart() {
  int parallel = attendance::kMinParallel;
  std::chrono::milliseconds interval = attendance::kTickInterval;
  bool live = false;
  // The settings are read before anything is created, so a bad one ends the start with no log
  // file, window or core to undo. The first bad value is the one reported.
  try {
    parallel = ParallelSetting();
    interval = IntervalSetting();
    live = LiveSetting();
  } catch (const std::invalid_argument& e) {
    host_.ShowErrorBox(e.what(), std::string(attendance::texts::kServiceName));
    return false;
  }
  // Has to precede DownloadCore::Start, whose data module connects with the parameters this key
  // text deciphers.
  host_.SetDbConKeyText(attendance::ReadDbConKeyText(KeyTextSetting()));
  // The log's own failures can only go to the event log (the box of the data module's host).
  log_file_ = std::make_unique<DailyLogFile>(
      host_.ProgramFolder() + std::string(attendance::texts::kServiceLogFolder) + "\\",
      std::string(attendance::texts::kServiceLogPrefix), kLogKeepDays,
      [this](const std::string& path, const std::string& reason) {
        host_.ShowErrorBox(
            std::string(attendance::texts::kServiceLogWriteFailed) + path + " " + reason,
            std::string(attendance::texts::kServiceName));
      });
  HiddenWindow::LogSink log = [this](const std::string& line) {
    log_file_->Write(line, platform::LocalNow());
    if (console_) {
      std::printf("%s\n", platform::ToConsole(line).c_str());
      std::fflush(stdout);
    }
  };
  frmMain_ = std::make_unique<HiddenWindow>(interval, std::move(log), stop_requested_);
  // Live mode overrides "parallel" with the minimum and supplies a factory for network terminals;
  // otherwise that factory is null.
  core_ = attendance::DownloadCore::Start(
      host_, *frmMain_,
      {attendance::kServiceCycle, live ? attendance::kMinParallel : parallel,
       [this](attendance::DownloadView& view, attendance::DownloadClock& clock, bool first) {
         return attendance::MakeSdkTerminal(view, clock, stop_requested_, first);
       },
       nullptr,
       live ? attendance::CoreSettings::MakeLiveTerminal(
                  [this](attendance::network::StopRequested ends) {
                    attendance::network::NetworkSettings settings;
                    // Either the service's stop or the session's own end condition stops the
                    // terminal.
                    settings.stop_requested = [this, ends] { return stop_requested_() || ends(); };
                    return std::make_unique<attendance::network::NetworkTerminal>(settings);
                  })
            : nullptr});
  if (!core_) return false;
  // The timer starts last because its tick dereferences core_.
  frmMain_->Start([this] { core_->Tick(); });
  return true;
}

void TQXPunchFetchSvc::Run() {
  MSG message;
  // WM_QUIT gives 0 and an error gives -1; both end the loop. Ticks run inside DispatchMessageW,
  // so the loop cannot end in the middle of one.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void TQXPunchFetchSvc::ServiceStop() {
  // The order matters: the core uses the window as its view, and the window's log sink writes to
  // the log file, so each goes before what it depends on.
  core_.reset();
  frmMain_.reset();
  log_file_.reset();
}

}  // namespace punchfetchsvc
