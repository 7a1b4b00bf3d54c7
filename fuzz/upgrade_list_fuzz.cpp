// The upgrade server's list text is outside input: any bytes must end in entries or a list error,
// and no accepted entry may name a place outside the program folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "upgrade/list_entry.h"
#include "upgrade/list_header.h"
#include "upgrade/list_name.h"
#include "upgrade/split_text.h"
#include "upgrade/upgrade_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto lines = upgrade::SplitLines(text);
  try {
    upgrade::ReadListHeader(lines);
  } catch (const upgrade::UpgradeError&) {
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    upgrade::TTWFileObject entry;
    try {
      entry.LoadFromLine(lines[i]);
    } catch (const upgrade::UpgradeError&) {
      continue;
    }
    const std::string& name = entry.FileName;
    if (name.empty() || name.find(':') != std::string::npos || name.front() == '\\' ||
        name.front() == '/' || name.find('|') != std::string::npos ||
        !upgrade::IsAllowedName(name)) {
      __builtin_trap();
    }
    for (const std::string& part : upgrade::SplitText(name, '\\')) {
      if (part == "..") __builtin_trap();
    }
  }
  return 0;
}
