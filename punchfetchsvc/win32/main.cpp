// PunchFetchSvc.exe: the attendance download as the Windows service QXPunchFetchSvc. Switches
// (with / or -, any case): INSTALL or UNINSTALL registers or removes the service, SILENT without
// the confirmation box; CONSOLE runs the service by hand; none: started by the service manager.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <exception>
#include <string_view>

#include "attendance/attendance_texts.h"
#include "platform/console_text.h"
#include "platform/win32/service_install.h"
#include "punchfetchsvc/win32/service_host.h"

namespace {

bool HasSwitch(int argc, wchar_t** argv, std::wstring_view name) {
  for (int i = 1; i < argc; ++i) {
    const wchar_t* arg = argv[i];
    if ((arg[0] == L'/' || arg[0] == L'-') && _wcsicmp(arg + 1, name.data()) == 0) return true;
  }
  return false;
}

namespace texts = attendance::texts;

// Runs as LocalSystem: the terminal SDK's control and the folder of the HRM installation.
const platform::win32::ServiceRegistration kRegistration{
    std::string(texts::kServiceName), std::string(texts::kServiceName), {}, {}};

const platform::win32::ServiceInstallTexts kInstallTexts{
    std::string(texts::kCaption), std::string(texts::kServiceInstalled),
    std::string(texts::kServiceUninstalled), std::string(texts::kServiceInstallFailed),
    std::string(texts::kServiceUninstallFailed)};

int Run(int argc, wchar_t** argv) {
  const bool silent = HasSwitch(argc, argv, L"SILENT");
  if (HasSwitch(argc, argv, L"INSTALL")) {
    return platform::win32::InstallService(kRegistration, kInstallTexts, silent);
  }
  if (HasSwitch(argc, argv, L"UNINSTALL")) {
    return platform::win32::UninstallService(kRegistration.name, kInstallTexts, silent);
  }
  if (HasSwitch(argc, argv, L"CONSOLE")) return punchfetchsvc::RunOnConsole();
  if (punchfetchsvc::RunAsService()) return 0;
  std::fprintf(stderr,
               "PunchFetchSvc: not started by the service manager. Switches: /INSTALL, "
               "/UNINSTALL (each with /SILENT), /CONSOLE.\n");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "PunchFetchSvc: %s\n", platform::ToConsole(e.what()).c_str());
    return 1;
  }
}
