// SharedReadFile over open(2) with an open-file-description read lock.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.h"
#include "platform/posix/file_read.h"
#include "platform/posix/last_error.h"
#include "platform/shared_read_file.h"

namespace platform {
namespace {

// The lock belongs to the open file behind fd_, so it lasts as long as this object and goes when
// the destructor closes the descriptor.
class PosixSharedReadFile final : public SharedReadFile {
 public:
  explicit PosixSharedReadFile(int fd) : fd_(fd) {}
  ~PosixSharedReadFile() override { close(fd_); }

  // Asks the system anew on each call. The lock is advisory, so a writer that takes no lock can
  // still change the answer.
  std::optional<uint64_t> Size(std::error_code* reason) override {
    struct stat st;
    if (fstat(fd_, &st) != 0) {
      Failed(reason, posix::LastError());
      return std::nullopt;
    }
    return static_cast<uint64_t>(st.st_size);
  }

  std::optional<size_t> Read(void* buffer, size_t size, std::error_code* reason) override {
    return posix::ReadFrom(fd_, buffer, size, reason);
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<SharedReadFile> SharedReadFile::Open(const std::string& path,
                                                     std::error_code* reason) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Failed(reason, posix::LastError());
    return nullptr;
  }
  struct stat st;
  std::error_code refusal;
  if (fstat(fd, &st) != 0) {
    refusal = posix::LastError();
  } else if (S_ISDIR(st.st_mode)) {
    // A folder opens for reading without complaint, so it is turned away here, before a lock is
    // tried.
    refusal = std::make_error_code(std::errc::is_a_directory);
  } else {
    // Zeroed start and length lock the whole file, and l_pid must be 0 for this kind of lock.
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    // Fails at once instead of waiting while a PosixOutputFile holds its write lock on the file;
    // read locks do not conflict with one another.
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) refusal = posix::LastError();
  }
  if (refusal) {
    close(fd);
    Failed(reason, refusal);
    return nullptr;
  }
  return std::make_unique<PosixSharedReadFile>(fd);
}

}  // namespace platform
