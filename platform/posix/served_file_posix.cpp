// ServedFile over open(2); sendfile(2) where the kernel has it (Linux).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sendfile.h>
#endif

#include <cerrno>

#include "platform/error_text.h"
#include "platform/posix/file_read.h"
#include "platform/posix/last_error.h"
#include "platform/served_file.h"

namespace platform {
namespace {

// Keeps the size seen at opening; the read position lives in the descriptor, so successive calls
// carry on where the last one stopped.
class PosixServedFile final : public ServedFile {
 public:
  PosixServedFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~PosixServedFile() override { close(fd_); }

  uint64_t Size() const override { return size_; }

  std::optional<size_t> Read(void* buffer, size_t size, std::error_code* reason) override {
    return posix::ReadFrom(fd_, buffer, size, reason);
  }

  // Turns the outcome of one sendfile into a status. It may send less than `count`: with 65536
  // asked and 20000 taken, the result is kSent with 20000, and the next call goes on from there.
  SendResult SendTo(uintptr_t socket, size_t count) override {
#ifdef __linux__
    for (;;) {
      // A null offset sends from, and advances, the file's own position, so Read and SendTo mix.
      const ssize_t n = sendfile(static_cast<int>(socket), fd_, nullptr, count);
      if (n > 0) return {SendStatus::kSent, static_cast<size_t>(n)};
      // A `count` of 0 would land here too, so callers must ask for at least one byte.
      if (n == 0) return {SendStatus::kFailed, 0};  // the file ended early: it shrank
      if (errno == EINTR) continue;
      // Nothing was sent and the position has not moved, so the same call can be repeated once the
      // socket has room.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return {SendStatus::kWouldBlock, 0};
      // The kernel cannot use sendfile on this file and socket; Read can take over from the same
      // position.
      if (errno == EINVAL || errno == ENOSYS) return {SendStatus::kUnsupported, 0};
      return {SendStatus::kFailed, 0, posix::LastError()};
    }
#else
    (void)socket;
    (void)count;
    return {SendStatus::kUnsupported, 0};
#endif
  }

 private:
  int fd_;
  uint64_t size_;
};

}  // namespace

std::unique_ptr<ServedFile> ServedFile::Open(const std::string& path, std::error_code* reason) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Failed(reason, posix::LastError());
    return nullptr;
  }
  struct stat st;
  std::error_code refusal;
  // Opening a folder for reading succeeds, so the type needs its own check. Asking the descriptor
  // rather than the path judges the very file that was opened.
  if (fstat(fd, &st) != 0)
    refusal = posix::LastError();
  else if (S_ISDIR(st.st_mode))
    refusal = std::make_error_code(std::errc::is_a_directory);
  else if (!S_ISREG(st.st_mode))
    refusal = std::make_error_code(std::errc::invalid_argument);
  // The reason was stored before this close, which may change errno.
  if (refusal) {
    close(fd);
    Failed(reason, refusal);
    return nullptr;
  }
  return std::make_unique<PosixServedFile>(fd, static_cast<uint64_t>(st.st_size));
}

uint32_t ServedAttributes(const std::string&) {
  return 32;
}

}  // namespace platform
