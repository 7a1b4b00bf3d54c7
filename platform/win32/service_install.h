// The INSTALL and UNINSTALL switches of a service program: the service registered with the
// service control manager (automatic start) or removed, confirmed in a message box unless SILENT
// is given.
#pragma once

#include <string>

namespace platform::win32 {

struct ServiceRegistration {
  std::string name;
  std::string display_name;
  // Empty: none set.
  std::string description;
  // The account it runs under, e.g. "NT AUTHORITY\LocalService"; empty: LocalSystem.
  std::string account;
  // A service of that name already there is pointed at this program and account, keeping its
  // registry key with its settings; otherwise installing it again is refused.
  bool update_existing = false;
};

// What the boxes and standard error say (the failure texts are followed by the system's reason).
struct ServiceInstallTexts {
  std::string caption;
  std::string installed;
  std::string uninstalled;
  std::string install_failed;
  std::string uninstall_failed;
};

// Exit statuses of the program: 0 done, 1 refused (the reason in the box or on standard error).
int InstallService(const ServiceRegistration& service, const ServiceInstallTexts& texts,
                   bool silent);
int UninstallService(const std::string& name, const ServiceInstallTexts& texts, bool silent);

}  // namespace platform::win32
