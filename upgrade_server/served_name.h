// Names of served files as clients see them: relative, backslash-separated, in ANSI bytes.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace upgrade_server {

// The list line of a file with this name could not be read back by a client.
class UnservableName : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The client's name of the file at `relative` (below the root): its components joined by
// backslashes, in the ANSI code page. Throws UnservableName for a component the code page cannot
// hold or that holds a character the list or the client's path rules give another meaning
// (| \ : and control characters), and for a name longer than a request can carry.
std::string WireName(const std::filesystem::path& relative);

// False for a requested name that could only lead outside the root: empty, starting with a slash
// or backslash, holding a drive colon, a zero byte or a ".." component.
bool IsConfinedName(std::string_view wire_name);

}  // namespace upgrade_server
