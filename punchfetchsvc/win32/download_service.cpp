// The download service's start, message loop and stop.
#include "punchfetchsvc/win32/download_service.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>

#include "attendance/attendance_texts.h"
#include "attendance/download_policy.h"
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

TQXPunchFetchSvc::TQXPunchFetchSvc(bool console) : console_(console), host_(console) {}

TQXPunchFetchSvc::~TQXPunchFetchSvc() {
  ServiceStop();
}

bool TQXPunchFetchSvc::ServiceStart() {
  dllDM_ = std::make_unique<attendance::TdllDM>(host_);
  dllDM_->DataModuleCreate();
  if (host_.Ended()) {
    dllDM_.reset();
    return false;
  }
  // FormCreate: the program-wide user values.
  user_values_ = attendance::StartUserValues();
  store_ = std::make_unique<attendance::RecordStore>(*dllDM_, user_values_);
  log_file_ = std::make_unique<DailyLogFile>(
      host_.ProgramFolder() + std::string(attendance::texts::kServiceLogFolder) + "\\",
      std::string(attendance::texts::kServiceLogPrefix), kLogKeepDays);
  HiddenWindow::LogSink log = [this](const std::string& line) {
    log_file_->Write(line, platform::LocalNow());
    if (console_) {
      std::printf("%s\n", platform::ToConsole(line).c_str());
      std::fflush(stdout);
    }
  };
  frmMain_ = std::make_unique<HiddenWindow>(TimerInterval(), std::move(log));
  // Why the SDK is missing comes first; choosing the terminal binding then says what replaces it.
  if (const auto missing = attendance::ControlMissingReport(frmMain_->SdkControl())) {
    frmMain_->AppendErrorLog(clock_.Text(clock_.Now()) + *missing);  // the cycles go on
  }
  presenter_ = std::make_unique<attendance::DownloadPresenter>(
      *dllDM_, *store_, frmMain_->Terminal(), *frmMain_, frmMain_->Records(), clock_,
      host_.ProgramFolder(), attendance::kServiceCycle);
  frmMain_->Start(*presenter_);
  return true;
}

void TQXPunchFetchSvc::Run() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void TQXPunchFetchSvc::ServiceStop() {
  presenter_.reset();
  frmMain_.reset();
  log_file_.reset();
  store_.reset();
  dllDM_.reset();
}

}  // namespace punchfetchsvc
