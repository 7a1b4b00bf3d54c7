// The files of a list whose local copies are not current, judged on two threads.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "upgrade/list_entry.h"

namespace upgrade {

// Pairs of full local path and list entry, in list order.
using FileList = std::vector<std::pair<std::string, TTWFileObject>>;

// Reads the file lines (every line after the header, in the ANSI code page: each entry keeps its
// name's bytes as list_name) and keeps those whose copy below `app_path`
// is not current. Raises UpgradeError for the first line, in list order, that is malformed, names
// a place outside `app_path`, repeats an earlier name (as Windows compares names), or lists a local
// file that cannot be read: the same error a line-by-line walk would meet first.
FileList OutdatedFiles(const std::vector<std::string>& lines, const std::string& app_path);

}  // namespace upgrade
