// WritePrivateFile through OutputFile: on Windows the folder's access list decides who reads.
#include "platform/output_file.h"
#include "platform/private_file.h"

namespace platform {

bool WritePrivateFile(const std::string& path, std::string_view text, std::error_code* reason) {
  const auto file = OutputFile::Create(path, reason);
  if (!file) return false;
  const bool written = file->Write(text.data(), text.size(), reason);
  return file->Close(reason) && written;
}

}  // namespace platform
