// Reading the start of a file through the platform, for the hosts of the data module.
#include "attendance/data_module_host.h"

#include <stdexcept>

#include "platform/error_text.h"
#include "platform/file_ops.h"
#include "platform/shared_read_file.h"

namespace attendance {

// Reads at most max_bytes from the start of a file in a loop. A missing file gives nullopt, while
// one that disappears between the check and the opening raises an error.
std::optional<std::string> ReadFileStartFromDisk(const std::string& path, std::size_t max_bytes) {
  if (!platform::IsFile(path)) return std::nullopt;
  std::error_code reason;
  const auto file = platform::SharedReadFile::Open(path, &reason);
  if (!file)
    throw std::runtime_error(path +
                             " cannot be opened for reading: " + platform::ErrorText(reason));
  std::string bytes(max_bytes, '\0');
  std::size_t filled = 0;
  // A read may return fewer bytes than asked for, so reading goes on until the buffer is full or a
  // read returns zero.
  while (filled < max_bytes) {
    const auto n = file->Read(bytes.data() + filled, max_bytes - filled, &reason);
    if (!n) throw std::runtime_error(path + " cannot be read: " + platform::ErrorText(reason));
    if (*n == 0) break;
    filled += *n;
  }
  // Cuts the unused zero filling, so the caller can tell a short file by its size.
  bytes.resize(filled);
  return bytes;
}

}  // namespace attendance
