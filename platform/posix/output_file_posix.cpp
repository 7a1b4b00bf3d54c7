// OutputFile over open(2) with an open-file-description write lock taken before emptying.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.h"
#include "platform/output_file.h"
#include "platform/posix/last_error.h"

namespace platform {
namespace {

// Owns the descriptor that Create opened and locked. Closing it ends the lock too, so the file
// stays locked until Close or the destructor.
class PosixOutputFile final : public OutputFile {
 public:
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  ~PosixOutputFile() override {
    if (fd_ >= 0) close(fd_);
  }

  bool Reserve(uint64_t size, std::error_code* reason) override {
    // The length is set first, then the position goes to the start, so the next Write begins at
    // byte 0. A file reserved at 1000 bytes and given only 600 stays 1000 long, the rest reading
    // as zeros.
    return (ftruncate(fd_, static_cast<off_t>(size)) == 0 && lseek(fd_, 0, SEEK_SET) == 0) ||
           Failed(reason, posix::LastError());
  }

  bool Write(const void* data, size_t size, std::error_code* reason) override {
    const char* bytes = static_cast<const char*>(data);
    // write may take only part: of 10 bytes with 4 taken, the next turn offers the 6 from bytes +
    // 4.
    while (size > 0) {
      const ssize_t n = write(fd_, bytes, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Failed(reason, posix::LastError());
      }
      bytes += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  bool Close(std::error_code* reason) override {
    const int fd = fd_;
    // Cleared before the close, so the destructor does not close the same number again, even when
    // this close fails.
    fd_ = -1;
    return close(fd) == 0 || Failed(reason, posix::LastError());
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& path, std::error_code* reason) {
  // Not O_TRUNC: a file another party still writes must not be emptied before the lock says so.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    Failed(reason, posix::LastError());
    return nullptr;
  }
  // Zeroed start and length cover the whole file however far it grows; this kind of lock also
  // requires l_pid to be 0.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // F_OFD_SETLK does not wait: a conflicting lock makes it fail at once, and the short circuit
  // then leaves the content untouched.
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0 || ftruncate(fd, 0) != 0) {
    Failed(reason, posix::LastError());
    close(fd);
    return nullptr;
  }
  return std::make_unique<PosixOutputFile>(fd);
}

}  // namespace platform
