// The local side of replacing one file: sizes, leftovers, freeing the target name, hiding.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/shared_read_file.h"

namespace upgrade {

// The names derived from a target's full path.
inline std::string TempName(const std::string& target) {
  return target + ".@_tmp";
}
inline std::string SwapName(const std::string& target) {
  return target + ".@_swp";
}

// A file open for reading, writers kept out, and its size.
struct MeasuredFile {
  std::unique_ptr<platform::SharedReadFile> file;
  uint64_t size = 0;
};

// Opens the file for reading while keeping writers out and reads its size. Raises UpgradeError
// when it cannot be opened or measured.
MeasuredFile OpenMeasured(const std::string& path);
// OpenMeasured's size; the file is closed again.
uint64_t FileSizeOf(const std::string& path);

// Deletes a leftover temporary and swap file (failures ignored: a swap file still in use stays)
// and creates the target's folder with every missing parent.
void PrepareTarget(const std::string& target);

// Frees the target's name: true when no file is there or it was deleted; otherwise (in use,
// read-only) renames it to the swap name, hides that, and returns whether the rename succeeded.
// False for a folder at the target, which stays as it is.
bool ReplaceTarget(const std::string& target);

// Gives the file the hidden and system attributes only; errors are ignored.
void HideFile(const std::string& path);

}  // namespace upgrade
