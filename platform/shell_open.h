// Starting a program through the shell's "Open" action, as the download programs start
// RelayHub.exe.
#pragma once

#include <string>
#include <system_error>

namespace platform {

// Hands `path` (UTF-8) to the shell with the verb "Open", no parameters, no working folder and a
// normally shown window; `owner_window` is the native handle of the owning window or null. True
// when the program started; `reason` receives why it did not (error_text.h). Windows:
// ShellExecuteW. POSIX: posix_spawn of the file itself in a session of its own, not waited for.
bool ShellOpen(const std::string& path, void* owner_window = nullptr,
               std::error_code* reason = nullptr);

}  // namespace platform
