// PostedUiHandoff: a message-only window on the UI thread receives a pointer to the waiting
// worker's task; the worker sleeps on an event until the window procedure has run it.
#include "platform/win32/posted_ui_handoff.h"

#include <exception>
#include <stdexcept>

#include "platform/win32/window_class.h"

namespace platform::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"HrmUiHandoff";
// One message tells the window to run what has been handed off; the task travels in the lparam.
constexpr UINT kRunTask = WM_APP + 0x4A1;

// Lives on the waiting worker's stack until the UI thread has run the task.
struct Pending {
  const std::function<void()>* task = nullptr;
  std::exception_ptr error;
  HANDLE done = nullptr;
};

// The calling worker's own auto-reset event, made once per thread: a run hands off a
// notification per received chunk, and an event per hand-off would cost as much again.
HANDLE ThreadEvent() {
  struct Event {
    HANDLE handle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~Event() { CloseHandle(handle); }
  };
  thread_local const Event event;
  if (event.handle == nullptr) throw std::runtime_error("no event for the UI hand-off");
  return event.handle;
}

void RunTask(Pending& pending) {
  try {
    (*pending.task)();
  } catch (...) {
    pending.error = std::current_exception();
  }
  SetEvent(pending.done);
}

}  // namespace

PostedUiHandoff::PostedUiHandoff() : ui_thread_(GetCurrentThreadId()) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = Procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = kWindowClass;
  RegisterWindowClass(window_class);
  window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                            nullptr);
  if (window_ == nullptr) throw std::runtime_error("the UI hand-off window cannot be created");
}

PostedUiHandoff::~PostedUiHandoff() {
  RunPending(std::chrono::milliseconds(0));  // no worker is left waiting on a lost message
  DestroyWindow(window_);
}

bool PostedUiHandoff::OnUiThread() const {
  return GetCurrentThreadId() == ui_thread_;
}

void PostedUiHandoff::Run(const std::function<void()>& task) {
  if (OnUiThread()) {
    task();
    return;
  }
  Pending pending;
  pending.task = &task;
  pending.done = ThreadEvent();
  if (!PostMessageW(window_, kRunTask, 0, reinterpret_cast<LPARAM>(&pending))) {
    throw std::runtime_error("the UI thread cannot be reached");
  }
  WaitForSingleObject(pending.done, INFINITE);
  if (pending.error) std::rethrow_exception(pending.error);
}

void PostedUiHandoff::RunPending(std::chrono::milliseconds wait) {
  MSG message;
  if (!PeekMessageW(&message, window_, kRunTask, kRunTask, PM_NOREMOVE)) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(wait.count()), QS_POSTMESSAGE);
  }
  RunPosted();
}

void PostedUiHandoff::RunPosted() {
  MSG message;
  while (PeekMessageW(&message, window_, kRunTask, kRunTask, PM_REMOVE)) {
    RunTask(*reinterpret_cast<Pending*>(message.lParam));
  }
}

LRESULT CALLBACK PostedUiHandoff::Procedure(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
  if (message == kRunTask) {
    RunTask(*reinterpret_cast<Pending*>(lparam));
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace platform::win32
