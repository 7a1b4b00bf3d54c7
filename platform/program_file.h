// The path of the running process's executable file and its folder: hosts of our libraries and
// the programs' own files are found through them.
#pragma once

#include <string>

namespace platform {

// The executable of the current process (not of a library loaded into it), as a UTF-8 path;
// empty when the system cannot tell. Windows: GetModuleFileNameW(nullptr). POSIX: /proc/self/exe.
std::string ProgramFile();

// The folder of that executable, ending in the path separator; empty when the system cannot tell.
std::string ProgramFolder();

}  // namespace platform
