// ReadListHeader: mode digit, a separator that is not examined, then the version text.
#include "upgrade/list_header.h"

#include "upgrade/upgrade_error.h"
#include "upgrade/upgrade_texts.h"

namespace upgrade {

ListHeader ReadListHeader(const std::vector<std::string>& lines) {
  if (lines.empty() || lines[0].empty() || lines[0][0] < '0' || lines[0][0] > '9') {
    throw UpgradeError(texts::kBadList + (lines.empty() ? std::string() : lines[0]));
  }
  ListHeader header;
  header.mode = lines[0][0] - '0';
  if (lines[0].size() > 2) header.version = lines[0].substr(2);
  return header;
}

}  // namespace upgrade
