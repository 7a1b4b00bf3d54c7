// The AppVersion file: the first line is the version text of the installed files.
#pragma once

#include <string>

namespace upgrade {

// The first line (ANSI code page on disk, UTF-8 here); empty when the file is absent or empty.
std::string LocalVersion(const std::string& version_file);

// Replaces the file's content with the version text and CR LF; false when it cannot be written.
bool SaveVersion(const std::string& version_file, const std::string& version);

}  // namespace upgrade
