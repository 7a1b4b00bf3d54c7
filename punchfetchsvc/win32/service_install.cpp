// Registering and removing QXPunchFetchSvc through the service control manager.
#include "punchfetchsvc/win32/service_install.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "attendance/attendance_texts.h"
#include "platform/console_text.h"
#include "platform/program_file.h"
#include "platform/win32/system_error_text.h"
#include "platform/win32/wide_text.h"

namespace punchfetchsvc {
namespace {

namespace texts = attendance::texts;
using platform::win32::SystemErrorText;
using platform::win32::Wide;

// The confirmation or the failure: a box, or with SILENT standard error for a failure only.
int Report(bool silent, bool done, const std::string& text) {
  // A silent success prints nothing, so a script learns of it from the exit status alone.
  if (!silent) {
    MessageBoxW(nullptr, Wide(text).c_str(), Wide(texts::kCaption).c_str(),
                MB_OK | (done ? MB_ICONINFORMATION : MB_ICONERROR));
  } else if (!done) {
    std::fprintf(stderr, "%s\n", platform::ToConsole(text).c_str());
  }
  return done ? 0 : 1;
}

// Owns one handle of the service control manager and closes it at the end of its scope, on early
// returns too. Null, the result of a failed open, is allowed and not closed. Not copyable, since
// two owners would close the same handle twice.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ServiceHandle() {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const { return handle_; }

 private:
  SC_HANDLE handle_;
};

}  // namespace

int InstallService(bool silent) {
  // Built before the calls below, so that nothing runs between a failing call and its
  // GetLastError.
  const std::string failed(texts::kServiceInstallFailed);
  const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (manager.get() == nullptr)
    return Report(silent, false, failed + SystemErrorText(GetLastError()));
  // Quoted: the program folder may hold blanks.
  const std::wstring command = L"\"" + Wide(platform::ProgramFile()) + L"\"";
  const std::wstring name = Wide(texts::kServiceName);
  // The name serves as key and display name. The null account means LocalSystem. A name already
  // registered makes the call fail, so a second install returns 1. Nothing is started here:
  // automatic start takes effect at the next boot.
  const ServiceHandle service(
      CreateServiceW(manager.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                     SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                     command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (service.get() == nullptr)
    return Report(silent, false, failed + SystemErrorText(GetLastError()));
  return Report(silent, true, std::string(texts::kServiceInstalled));
}

int UninstallService(bool silent) {
  const std::string failed(texts::kServiceUninstallFailed);
  const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (manager.get() == nullptr)
    return Report(silent, false, failed + SystemErrorText(GetLastError()));
  const ServiceHandle service(
      OpenServiceW(manager.get(), Wide(texts::kServiceName).c_str(), DELETE));
  // Either call leaves its own reason in GetLastError. DeleteService only marks the service: the
  // manager drops the entry once the service has stopped and every handle to it is closed, this
  // one included, which happens after Report returns.
  if (service.get() == nullptr || !DeleteService(service.get())) {
    return Report(silent, false, failed + SystemErrorText(GetLastError()));
  }
  return Report(silent, true, std::string(texts::kServiceUninstalled));
}

}  // namespace punchfetchsvc
