// The service's hidden window: a timer and a stop request, nothing drawn.
#include "punchfetchsvc/win32/hidden_window.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "attendance/attendance_texts.h"
#include "platform/system_log.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_class.h"

namespace punchfetchsvc {
namespace {

constexpr wchar_t kWindowClass[] = L"TfrmMainService";
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kStopMessage = WM_APP + 2;

}  // namespace

HiddenWindow::HiddenWindow(std::chrono::milliseconds interval, LogSink log,
                           attendance::network::StopRequested stop_requested)
    : TimedView(false, interval), log_(std::move(log)), stop_requested_(std::move(stop_requested)) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = platform::win32::WindowProcedure<&HiddenWindow::Handle>;
  window_class.hInstance = instance;
  window_class.lpszClassName = kWindowClass;
  platform::win32::RegisterWindowClass(window_class);
  // A message-only window is never visible and gets no broadcasts, yet it can receive timer and
  // posted messages.
  window_ = CreateWindowExW(0, kWindowClass,
                            platform::win32::Wide(attendance::texts::kServiceWindowCaption).c_str(),
                            0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
  if (window_ == nullptr) throw std::runtime_error("the service's window cannot be created");
}

HiddenWindow::~HiddenWindow() {
  // Cleared first, so that a timer message handled during destruction finds nothing to run.
  tick_ = nullptr;
  if (window_ != nullptr) DestroyWindow(window_);  // its timer ends with it
}

void HiddenWindow::Start(std::function<void()> tick) {
  tick_ = std::move(tick);
  SetTimerEnabled(true);
}

void HiddenWindow::RequestStop(HWND window) {
  // Posted rather than acted on here, because PostQuitMessage only affects the thread that calls
  // it.
  PostMessageW(window, kStopMessage, 0, 0);
}

void HiddenWindow::AppendLog(const std::string& line) {
  if (log_) log_(line);
}

void HiddenWindow::AppendErrorLog(const std::string& line) {
  AppendLog(line);
  platform::WriteSystemLogError(attendance::texts::kServiceName, line);
}

void HiddenWindow::StartTimer(std::chrono::milliseconds interval) {
  // Setting the same id again replaces the running timer. Without a callback, expiry arrives as
  // WM_TIMER in Handle.
  SetTimer(window_, kTimerId, static_cast<UINT>(interval.count()), nullptr);
}

void HiddenWindow::StopTimer() {
  KillTimer(window_, kTimerId);
}

void HiddenWindow::timeAutoDownTimer() {
  if (!tick_) return;
  // A standard exception is logged and goes no further; the timer keeps running, so the next tick
  // still comes.
  try {
    tick_();  // raises nothing; kept off the system all the same
  } catch (const std::exception& e) {
    platform::WriteSystemLogError(attendance::texts::kServiceName, e.what());
  }
}

LRESULT HiddenWindow::Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER:
      if (wparam == kTimerId) timeAutoDownTimer();
      return 0;
    case kStopMessage:
      // Makes GetMessageW return 0 in TQXPunchFetchSvc::Run. WM_TIMER has lower priority than
      // posted messages, so a short interval cannot keep a stop request waiting behind ticks.
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      // This is the last message a window gets; forgetting the handle keeps the destructor from
      // destroying it again.
      window_ = nullptr;
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace punchfetchsvc
