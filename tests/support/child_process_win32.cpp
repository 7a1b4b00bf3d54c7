// ChildProcess over CreateProcessW: the command line quoted the way a program's start-up code
// splits it again, standard output emptied by a thread into a buffer, the process ended through
// its handle.
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/win32/wide_text.h"
#include "tests/support/child_process.h"
#include "tests/support/step.h"

namespace test_support {

struct ChildProcess::Drain {
  std::mutex mutex;
  std::condition_variable changed;
  std::string bytes;
  bool ended = false;
};

namespace {

using Clock = std::chrono::steady_clock;
using platform::win32::Narrow;
using platform::win32::Wide;

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when empty or holding
// a blank or a quote; inside quotes, backslashes are doubled before a quote and the quote escaped.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

std::wstring CommandLine(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line += L' ';
    line += Quoted(Wide(arg));
  }
  return line;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The test's environment less the unset and replaced names (which Windows compares without
// case), then the added variables: a block of "NAME=value\0" items ending in an empty one.
std::wstring ChildEnvironment(const ChildOptions& options) {
  const auto dropped = [&](const std::wstring& entry) {
    // Entries such as "=C:=C:\dir" hold the drives' folders; their name starts after the '='.
    const std::wstring name = entry.substr(0, entry.find(L'=', 1));
    return std::any_of(options.unset.begin(), options.unset.end(),
                       [&](const std::string& unset) { return SameName(Wide(unset), name); }) ||
           std::any_of(options.environment.begin(), options.environment.end(),
                       [&](const auto& added) { return SameName(Wide(added.first), name); });
  };
  std::wstring block;
  wchar_t* const strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
    if (!dropped(entry)) block.append(entry).push_back(L'\0');
  }
  FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : options.environment) {
    block.append(Wide(name + "=" + value)).push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

std::runtime_error StartFailure(const std::string& program, DWORD error) {
  return std::runtime_error("cannot start " + program + ": " +
                            std::system_category().message(static_cast<int>(error)));
}

// Handles made for the child and closed once it has its own copies.
class Handles {
 public:
  Handles() = default;
  ~Handles() {
    for (const HANDLE handle : handles_) CloseHandle(handle);
  }
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;

  HANDLE Keep(HANDLE handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) handles_.push_back(handle);
    return handle;
  }

 private:
  std::vector<HANDLE> handles_;
};

// An inheritable copy of one of the test's standard handles; the handle as it is when it has none.
HANDLE InheritableCopy(DWORD which, Handles& made) {
  const HANDLE own = GetStdHandle(which);
  HANDLE copy = nullptr;
  if (own == nullptr || own == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return own;
  }
  return made.Keep(copy);
}

struct WindowSearch {
  DWORD process_id;
  bool found = false;
};

BOOL CALLBACK CloseIfOwned(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search.process_id && PostMessageW(window, WM_CLOSE, 0, 0)) search.found = true;
  return TRUE;
}

// Posts WM_CLOSE to the process's top-level windows; whether it had any.
bool CloseWindowsOf(DWORD process_id) {
  WindowSearch search{process_id};
  EnumWindows(CloseIfOwned, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

DWORD WaitMilliseconds(std::chrono::milliseconds limit) {
  return static_cast<DWORD>(std::clamp<long long>(limit.count(), 0, INFINITE - 1));
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, ChildOptions options)
    : program_(argv.empty() ? std::string() : argv[0]), stderr_path_(options.stderr_path) {
  if (argv.empty()) throw std::invalid_argument("no program to start");
  if (options.descriptor_limit > 0) {
    throw std::invalid_argument("a limit on open files is for POSIX programs only");
  }
  std::wstring command = CommandLine(argv);
  std::wstring environment = ChildEnvironment(options);
  Handles made;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) {
    throw StartFailure(program_, GetLastError());
  }
  made.Keep(write_end);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // Nothing to read: a child never waits on the test's input.
  startup.hStdInput =
      made.Keep(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                            OPEN_EXISTING, 0, nullptr));
  startup.hStdOutput = write_end;
  startup.hStdError = InheritableCopy(STD_ERROR_HANDLE, made);
  if (!stderr_path_.empty()) {
    startup.hStdError = made.Keep(CreateFileW(Wide(stderr_path_).c_str(), FILE_APPEND_DATA,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (startup.hStdError == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      CloseHandle(read_end);
      throw StartFailure(program_ + " with its standard error in " + stderr_path_, error);
    }
  }
  if (options.stderr_to_stdout) startup.hStdError = write_end;

  Step("starting " + Narrow(command));
  PROCESS_INFORMATION process{};
  // Another thread's start at this moment would hand these inheritable handles to its child too;
  // tests start their programs from one thread.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                      environment.data(), nullptr, &startup, &process)) {
    const DWORD error = GetLastError();
    CloseHandle(read_end);
    throw StartFailure(program_, error);
  }
  CloseHandle(process.hThread);
  process_ = process.hProcess;
  pid_ = static_cast<int>(process.dwProcessId);
  // The thread owns the read end and shares the drain, so it may outlive this object (a
  // grandchild may still hold the pipe): it empties the pipe until every writer has closed it.
  drain_ = std::make_shared<Drain>();
  std::thread([pipe = read_end, drain = drain_] {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      std::lock_guard lock(drain->mutex);
      drain->bytes.append(buffer, got);
      drain->changed.notify_all();
    }
    CloseHandle(pipe);
    std::lock_guard lock(drain->mutex);
    drain->ended = true;
    drain->changed.notify_all();
  }).detach();
}

ChildProcess::~ChildProcess() {
  Kill();
  CloseHandle(process_);
}

bool ChildProcess::ReadMore(Clock::time_point deadline) {
  std::unique_lock lock(drain_->mutex);
  drain_->changed.wait_until(lock, deadline,
                             [this] { return !drain_->bytes.empty() || drain_->ended; });
  if (drain_->bytes.empty()) return false;
  pending_ += std::exchange(drain_->bytes, std::string());
  return true;
}

bool ChildProcess::OutputEnded() const {
  std::lock_guard lock(drain_->mutex);
  return drain_->ended && drain_->bytes.empty();
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
  if (status_ || pid_ <= 0) return status_;
  if (WaitForSingleObject(process_, WaitMilliseconds(limit)) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  pid_ = -1;
  status_ = static_cast<int>(code);
  return status_;
}

void ChildProcess::Stop(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return;
  if (!CloseWindowsOf(static_cast<DWORD>(pid_)) || !WaitForExit(limit)) Kill();
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  TerminateProcess(process_, 1);
  WaitForSingleObject(process_, WaitMilliseconds(kStopLimit));
  pid_ = -1;
  status_ = -1;
}

}  // namespace test_support
