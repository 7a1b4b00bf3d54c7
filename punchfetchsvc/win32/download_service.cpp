// The download service's start, message loop and stop.
#include "punchfetchsvc/win32/download_service.h"

#include <cstdio>
#include <cwchar>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "attendance/attendance_texts.h"
#include "attendance/download_policy.h"
#include "attendance/terminal/win32/com_terminal.h"
#include "attendance/terminal_fallback.h"
#include "platform/com_apartment.h"
#include "platform/console_text.h"
#include "platform/local_time.h"
#include "platform/win32/wide_text.h"

namespace punchfetchsvc {
namespace {

constexpr UINT kTimerMilliseconds = 51000;
// Days of log files kept before the current one.
constexpr int kLogKeepDays = 30;

// A parallel worker's terminal binding, made and released on the worker's thread: an apartment of
// its own, the SDK's control in it, or the network protocol where the control is missing.
struct WorkerTerminal {
  WorkerTerminal(attendance::DownloadView& view, attendance::DownloadClock& clock,
                 attendance::network::StopRequested stop_requested)
      : fallback(view, clock, {.stop_requested = std::move(stop_requested)}, false) {}

  platform::ComApartment apartment;  // entered first, left last
  attendance::ComTerminal CZKEM;
  attendance::TerminalFallback fallback;
};

// The DWORD value `name` of the settings key, none when it is absent; std::invalid_argument with
// `bad`, the value's path and `expected` for a value of another type or outside [low, high].
std::optional<DWORD> DwordSetting(const wchar_t* name, DWORD low, DWORD high, std::string_view bad,
                                  const std::string& expected) {
  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, name, RRF_RT_REG_DWORD,
                                      nullptr, &value, &size);
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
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

bool LiveSetting() {
  return DwordSetting(L"live", 0, 1, attendance::texts::kServiceLiveBad,
                      std::string(attendance::texts::kServiceLiveExpected))
             .value_or(0) == 1;
}

UINT TimerInterval() {
  wchar_t text[16] = {};
  const DWORD length = GetEnvironmentVariableW(L"HRM_TEST_TIMER_MS", text, 16);
  if (length == 0 || length >= 16) return kTimerMilliseconds;
  wchar_t* end = nullptr;
  const unsigned long value = std::wcstoul(text, &end, 10);
  if (*end != L'\0' || value == 0 || value > kTimerMilliseconds) return kTimerMilliseconds;
  return static_cast<UINT>(value);
}

DownloadService::DownloadService(bool console, attendance::network::StopRequested stop_requested)
    : console_(console), stop_requested_(std::move(stop_requested)), host_(console) {}

DownloadService::~DownloadService() {
  ServiceStop();
}

bool DownloadService::ServiceStart() {
  int parallel = attendance::kMinParallel;
  bool live = false;
  try {
    parallel = ParallelSetting();
    live = LiveSetting();
  } catch (const std::invalid_argument& e) {
    host_.ShowErrorBox(e.what(), std::string(attendance::texts::kServiceName));
    return false;
  }
  attendance::DownloadClock* program_clock = nullptr;
  program_ = attendance::DownloadProgram::Start(
      host_, user_values_, attendance::kServiceCycle,
      [this, &program_clock, parallel, live](attendance::DownloadClock& clock) {
        // FormCreate: the program-wide user values.
        user_values_ = attendance::StartUserValues();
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
        frmMain_ = std::make_unique<HiddenWindow>(TimerInterval(), std::move(log), stop_requested_);
        // Why the SDK is missing comes first; choosing the terminal binding then says what
        // replaces it.
        if (const auto missing = attendance::ControlMissingReport(frmMain_->SdkControl())) {
          frmMain_->AppendErrorLog(clock.Text(clock.Now()) + *missing);  // the cycles go on
        }
        program_clock = &clock;
        attendance::DownloadView* view = frmMain_.get();
        if (parallel > attendance::kMinParallel || live) {
          shared_view_ = std::make_unique<attendance::SharedLogView>(*frmMain_);
          view = shared_view_.get();
        }
        return attendance::CycleParts{frmMain_->Terminal(), *view, frmMain_->Records()};
      });
  if (!program_) return false;
  attendance::DownloadPresenter& presenter = program_->Presenter();
  if (!shared_view_) {
    frmMain_->Start([&presenter] { presenter.RunCycle(); });
    return true;
  }
  if (live) {
    live_ = std::make_unique<attendance::LiveSessions>(
        presenter, host_, user_values_, *shared_view_, *program_clock, attendance::kServiceCycle,
        [this](attendance::network::StopRequested ends) {
          attendance::network::NetworkSettings settings;
          settings.stop_requested = [this, ends] { return stop_requested_() || ends(); };
          return std::make_unique<attendance::network::NetworkTerminal>(settings);
        });
    live_->Follow();
    frmMain_->Start([this] { live_->RunTick(); });
    return true;
  }
  workers_ = std::make_unique<attendance::ParallelCycle>(
      presenter, host_, user_values_, *shared_view_, *program_clock, attendance::kServiceCycle,
      parallel, [this, program_clock] {
        auto worker =
            std::make_shared<WorkerTerminal>(*shared_view_, *program_clock, stop_requested_);
        attendance::AttendanceTerminal& terminal =
            worker->fallback.Choose(worker->CZKEM, worker->CZKEM.Available());
        return std::shared_ptr<attendance::AttendanceTerminal>(worker, &terminal);
      });
  frmMain_->Start([this] { workers_->RunTick(); });
  return true;
}

void DownloadService::Run() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void DownloadService::ServiceStop() {
  live_.reset();
  workers_.reset();
  frmMain_.reset();
  log_file_.reset();
  program_.reset();
  shared_view_.reset();
}

}  // namespace punchfetchsvc
