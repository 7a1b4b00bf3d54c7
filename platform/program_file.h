// The path of the running process's executable file: hosts of our libraries are found through it.
#pragma once

#include <string>

namespace platform {

// The executable of the current process (not of a library loaded into it), as a UTF-8 path;
// empty when the system cannot tell. Windows: GetModuleFileNameW(nullptr). POSIX: /proc/self/exe.
std::string ProgramFile();

}  // namespace platform
