// The process-wide program folder that every relative name of the server's list is resolved on.
#pragma once

#include <string>

namespace upgrade {

// Sets the folder (UTF-8), appending the path separator when it does not end in one. Safe against
// concurrent callers: the check library sets it on every call, from any thread.
void SetAppPath(const std::string& folder);
// The folder, ending in a separator; empty until set.
std::string AppPath();

}  // namespace upgrade
