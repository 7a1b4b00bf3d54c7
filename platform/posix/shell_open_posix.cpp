// ShellOpen through posix_spawn: the program runs on its own; a thread reaps it when it ends.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "platform/error_text.h"
#include "platform/shell_open.h"

extern char** environ;

namespace platform {

bool ShellOpen(const std::string& path, void*, std::error_code* reason) {
  posix_spawnattr_t attributes;
  if (const int error = posix_spawnattr_init(&attributes); error != 0)
    return Failed(reason, {error, std::system_category()});
  // A session of its own: a signal to our terminal or process group does not reach it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::string program = path;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return Failed(reason, {error, std::system_category()});
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace platform
