// WriteFileDurably over open(2), write(2) and fsync(2); ReplaceFileDurably adds rename(2).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/durable_file.h"
#include "platform/error_text.h"
#include "platform/posix/last_error.h"

namespace platform {
namespace {

// Puts bytes on the disk in order: the data, fsync of the file, then fsync of its folder.
// ReplaceFileDurably runs these steps on a ".part" file and renames it over the target only
// afterwards, so the earlier content stands until the new one is flushed. System errors become
// exceptions in Fail.
[[noreturn]] void Fail(const std::string& path, const char* what) {
  const std::error_code reason = posix::LastError();
  throw DurableWriteError(path + ": " + what + ": " + ErrorText(reason), reason);
}

// The folder entry of a new file is only durable once the folder itself is synced.
void SyncFolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  // Keeping the slash makes "/a" give "/" rather than an empty name; a bare "a" gives ".".
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail(folder, "cannot open the folder");
  const bool synced = fsync(fd) == 0;
  close(fd);
  if (!synced) Fail(folder, "cannot sync the folder");
}

}  // namespace

void WriteFileDurably(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Fail(path, "cannot create");
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, from which Fail takes its reason, so the write's own error is put
      // back first.
      const int saved = errno;
      close(fd);
      errno = saved;
      Fail(path, "cannot write");
    }
    // write may take fewer bytes than asked; the loop goes on from there.
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    Fail(path, "cannot flush to disk");
  }
  if (close(fd) != 0) Fail(path, "cannot close");
  SyncFolderOf(path);
}

void ReplaceFileDurably(const std::string& path, std::string_view bytes) {
  const std::string part = path + ".part";
  try {
    WriteFileDurably(part, bytes);
  } catch (const DurableWriteError& e) {
    unlink(part.c_str());
    throw DurableWriteError(path + ": " + e.what(), e.reason());
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    unlink(part.c_str());
    errno = saved;
    Fail(path, "cannot replace");
  }
  // The rename changes the folder again, after the sync inside WriteFileDurably, so it needs a
  // sync of its own.
  SyncFolderOf(path);
}

}  // namespace platform
