// Registering and removing a service through the service control manager.
#include "platform/win32/service_install.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/console_text.h"
#include "platform/program_file.h"
#include "platform/win32/system_error_text.h"
#include "platform/win32/wide_text.h"

namespace platform::win32 {
namespace {

// The confirmation or the failure: a box, or with SILENT standard error for a failure only.
int Report(const ServiceInstallTexts& texts, bool silent, bool done, const std::string& text) {
  if (!silent) {
    MessageBoxW(nullptr, Wide(text).c_str(), Wide(texts.caption).c_str(),
                MB_OK | (done ? MB_ICONINFORMATION : MB_ICONERROR));
  } else if (!done) {
    std::fprintf(stderr, "%s\n", ToConsole(text).c_str());
  }
  return done ? 0 : 1;
}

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

// Removing and creating it again would take its Parameters key with the site's settings along.
int Update(SC_HANDLE manager, const ServiceRegistration& registration, const std::wstring& command,
           const ServiceInstallTexts& texts, bool silent) {
  const ServiceHandle service(
      OpenServiceW(manager, Wide(registration.name).c_str(), SERVICE_CHANGE_CONFIG));
  const std::wstring account = Wide(registration.account);
  if (service.get() == nullptr ||
      !ChangeServiceConfigW(service.get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                            SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr,
                            account.empty() ? nullptr : account.c_str(),
                            account.empty() ? nullptr : L"", nullptr)) {
    return Report(texts, silent, false, texts.install_failed + SystemErrorText(GetLastError()));
  }
  return Report(texts, silent, true, texts.installed);
}

}  // namespace

int InstallService(const ServiceRegistration& registration, const ServiceInstallTexts& texts,
                   bool silent) {
  const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (manager.get() == nullptr) {
    return Report(texts, silent, false, texts.install_failed + SystemErrorText(GetLastError()));
  }
  // Quoted: the program folder may hold blanks.
  const std::wstring command = L"\"" + Wide(ProgramFile()) + L"\"";
  const std::wstring name = Wide(registration.name);
  const std::wstring display_name = Wide(registration.display_name);
  const std::wstring account = Wide(registration.account);
  // A built-in service account has no password: an empty one is what the manager expects.
  const ServiceHandle service(
      CreateServiceW(manager.get(), name.c_str(), display_name.c_str(), SERVICE_ALL_ACCESS,
                     SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                     command.c_str(), nullptr, nullptr, nullptr,
                     account.empty() ? nullptr : account.c_str(), account.empty() ? nullptr : L""));
  if (service.get() == nullptr) {
    const DWORD error = GetLastError();
    if (error == ERROR_SERVICE_EXISTS && registration.update_existing) {
      return Update(manager.get(), registration, command, texts, silent);
    }
    return Report(texts, silent, false, texts.install_failed + SystemErrorText(error));
  }
  if (!registration.description.empty()) {
    std::wstring description = Wide(registration.description);
    SERVICE_DESCRIPTIONW info{description.data()};
    ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &info);
  }
  return Report(texts, silent, true, texts.installed);
}

int UninstallService(const std::string& name, const ServiceInstallTexts& texts, bool silent) {
  const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (manager.get() == nullptr) {
    return Report(texts, silent, false, texts.uninstall_failed + SystemErrorText(GetLastError()));
  }
  const ServiceHandle service(OpenServiceW(manager.get(), Wide(name).c_str(), DELETE));
  if (service.get() == nullptr || !DeleteService(service.get())) {
    return Report(texts, silent, false, texts.uninstall_failed + SystemErrorText(GetLastError()));
  }
  return Report(texts, silent, true, texts.uninstalled);
}

}  // namespace platform::win32
