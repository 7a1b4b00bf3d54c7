// Local file steps around a transfer, over the platform's file operations.
#include "upgrade/local_files.h"

#include "platform/file_attributes.h"
#include "platform/file_ops.h"
#include "upgrade/upgrade_error.h"
#include "upgrade/upgrade_texts.h"

namespace upgrade {
namespace {

std::string ParentFolder(const std::string& path) {
  // For a/b.txt this gives a. On Windows both slashes count; elsewhere a backslash is an ordinary
  // name character. A file directly under / gives an empty string, as does a bare name.
  const size_t end = path.find_last_of(platform::kPathSeparator == '\\' ? "\\/" : "/");
  return end == std::string::npos ? std::string() : path.substr(0, end);
}

}  // namespace

MeasuredFile OpenMeasured(const std::string& path) {
  auto file = platform::SharedReadFile::Open(path);
  // A failed open leaves size empty too, so the one check below covers both failures.
  const auto size = file ? file->Size() : std::nullopt;
  if (!size) throw UpgradeError(texts::kFilePrefix + path + texts::kUnreadableTail);
  return {std::move(file), *size};
}

uint64_t FileSizeOf(const std::string& path) {
  // The handle closes with the temporary, so writers may change the file once this returns.
  return OpenMeasured(path).size;
}

void PrepareTarget(const std::string& target) {
  for (const std::string& leftover : {TempName(target), SwapName(target)}) {
    if (platform::IsFile(leftover)) platform::RemoveFile(leftover);
  }
  const std::string folder = ParentFolder(target);
  if (!folder.empty() && !platform::IsDirectory(folder)) platform::CreateDirectories(folder);
}

bool ReplaceTarget(const std::string& target) {
  if (!platform::EntryExists(target)) return true;
  // A folder of that name is someone's, not an old copy: it is neither moved nor hidden.
  if (platform::IsDirectory(target)) return false;
  if (platform::RemoveFile(target)) return true;
  const std::string swap = SwapName(target);
  // The old bytes live on under the swap name, which the next PrepareTarget for this target tries
  // to delete.
  if (!platform::RenameFile(target, swap)) return false;
  HideFile(swap);
  return true;
}

void HideFile(const std::string& path) {
  platform::SetFileAttributeBits(path, platform::kAttributeHidden | platform::kAttributeSystem);
}

}  // namespace upgrade
