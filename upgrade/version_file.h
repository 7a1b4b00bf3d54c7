// The AppVersion file: the first line is the version text of the installed files. Beside it,
// ManifestSequence holds the highest sequence number of a signed manifest accepted so far.
#pragma once

#include <cstdint>
#include <string>

namespace upgrade {

// The first line (ANSI code page on disk, UTF-8 here); empty when the file is absent or empty.
std::string LocalVersion(const std::string& version_file);

// Replaces the file's content with the version text and CR LF; false when it cannot be written.
bool SaveVersion(const std::string& version_file, const std::string& version);

// The number on the first line of the sequence file; 0 when the file is absent, empty or holds
// no number (a folder that never took a signed manifest).
uint64_t AcceptedSequence(const std::string& sequence_file);

// Replaces the file's content with the number and CR LF; false when it cannot be written.
bool SaveAcceptedSequence(const std::string& sequence_file, uint64_t sequence);

}  // namespace upgrade
