// TTWFileObject: reading a list line and judging whether the local copy is current.
#include "upgrade/list_entry.h"

#include <charconv>
#include <optional>

#include "platform/file_ops.h"
#include "upgrade/list_name.h"
#include "upgrade/local_files.h"
#include "upgrade/md5.h"
#include "upgrade/split_text.h"
#include "upgrade/upgrade_error.h"
#include "upgrade/upgrade_texts.h"

namespace upgrade {
namespace {

// A decimal integer with an optional sign, nothing around it.
std::optional<int32_t> ParseInt32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int32_t IntegerField(const std::string& field, std::string_view line) {
  const std::optional<int32_t> value = ParseInt32(field);
  if (!value) throw UpgradeError(std::string(texts::kBadList) + std::string(line));
  return *value;
}

}  // namespace

void TTWFileObject::LoadFromLine(std::string_view line) {
  const std::vector<std::string> fields = SplitText(line, '|');
  if (fields.size() < 4) throw UpgradeError(std::string(texts::kBadList) + std::string(line));
  if (!IsAllowedName(fields[0])) throw UpgradeError(texts::kRefusedName + fields[0]);
  FileName = fields[0];
  FileSize = IntegerField(fields[1], line);
  Digest = fields[2];
  Attributes = IntegerField(fields[3], line);
}

bool TTWFileObject::IsCurrent(const std::string& path) const {
  if (!platform::IsFile(path)) return false;
  // A negative size can match no file; the 64-bit size is read only for the others.
  if (FileSize < 0) return false;
  // Size and digest from one opening, as the digest is taken only when the size matches.
  const MeasuredFile local = OpenMeasured(path);
  return local.size == static_cast<uint64_t>(FileSize) &&
         DigestOpenFile(*local.file, local.size) == Digest;
}

}  // namespace upgrade
