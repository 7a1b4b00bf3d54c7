// The Windows file attribute bits (read-only, hidden, system, archive) of a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace platform {

inline constexpr uint32_t kAttributeReadOnly = 1;
inline constexpr uint32_t kAttributeHidden = 2;
inline constexpr uint32_t kAttributeSystem = 4;
inline constexpr uint32_t kAttributeArchive = 32;

// Replaces the file's attributes with `bits`. Windows: SetFileAttributesW. POSIX keeps only the
// read-only bit, as the file's write permission bits; the other bits have no equivalent there.
// `reason` receives why a call failed (error_text.h).
bool SetFileAttributeBits(const std::string& path, uint32_t bits,
                          std::error_code* reason = nullptr);
// The file's attributes; POSIX reports only the read-only bit.
std::optional<uint32_t> FileAttributeBits(const std::string& path,
                                          std::error_code* reason = nullptr);

}  // namespace platform
