// The header line of the server's list text: the update mode digit and the version text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace upgrade {

struct ListHeader {
  int32_t mode = 0;     // 0: compare every file; 1: only for a new version; others: nothing
  std::string version;  // from the header's third character on
};

// Reads the first of the list's lines; raises UpgradeError when there is none or it does not
// start with a decimal digit.
ListHeader ReadListHeader(const std::vector<std::string>& lines);

}  // namespace upgrade
