// The INSTALL and UNINSTALL switches: the service registered with the service control manager
// (automatic start) or removed, confirmed in a message box unless SILENT is given.
#pragma once

namespace punchfetchsvc {

// Exit statuses of the program: 0 done, 1 refused (the reason in the box or on standard error).
int InstallService(bool silent);
int UninstallService(bool silent);

}  // namespace punchfetchsvc
