// The download service's start, message loop and stop.
#include "punchfetchsvc/win32/download_service.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>

#include "attendance/attendance_texts.h"
#include "attendance/download_policy.h"
#include "attendance/terminal/win32/com_terminal.h"
#include "platform/console_text.h"
#include "platform/local_time.h"

namespace punchfetchsvc {
namespace {

constexpr UINT kTimerMilliseconds = 51000;
// Days of log files kept before the current one.
constexpr int kLogKeepDays = 30;

}  // namespace

UINT TimerInterval() {
  wchar_t text[16] = {};
  const DWORD length = GetEnvironmentVariableW(L"HRM_TEST_TIMER_MS", text, 16);
  if (length == 0 || length >= 16) return kTimerMilliseconds;
  wchar_t* end = nullptr;
  const unsigned long value = std::wcstoul(text, &end, 10);
  if (*end != L'\0' || value == 0 || value > kTimerMilliseconds) return kTimerMilliseconds;
  return static_cast<UINT>(value);
}

DownloadService::DownloadService(bool console) : console_(console), host_(console) {}

DownloadService::~DownloadService() {
  ServiceStop();
}

bool DownloadService::ServiceStart() {
  program_ = attendance::DownloadProgram::Start(
      host_, user_values_, attendance::kServiceCycle, [this](attendance::DownloadClock& clock) {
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
        frmMain_ = std::make_unique<HiddenWindow>(TimerInterval(), std::move(log));
        // Why the SDK is missing comes first; choosing the terminal binding then says what
        // replaces it.
        if (const auto missing = attendance::ControlMissingReport(frmMain_->SdkControl())) {
          frmMain_->AppendErrorLog(clock.Text(clock.Now()) + *missing);  // the cycles go on
        }
        return attendance::CycleParts{frmMain_->Terminal(), *frmMain_, frmMain_->Records()};
      });
  if (!program_) return false;
  frmMain_->Start(program_->Presenter());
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
  frmMain_.reset();
  log_file_.reset();
  program_.reset();
}

}  // namespace punchfetchsvc
