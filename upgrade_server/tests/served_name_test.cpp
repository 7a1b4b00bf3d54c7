// Client names of served files and the confinement of requested names.
#include "upgrade_server/served_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "upgrade_server/request.h"

namespace upgrade_server {
namespace {

namespace fs = std::filesystem;

TEST(WireName, JoinsComponentsWithBackslashesInAnsiBytes) {
  struct Case {
    fs::path relative;
    std::string wire;
  };
  const Case cases[] = {
      {"a.dll", "a.dll"},
      {fs::path("Bin") / "a.dll", "Bin\\a.dll"},
      {fs::path("x") / "y" / "z.txt", "x\\y\\z.txt"},
      {fs::path(u8"表.txt"), "\xB1\xED.txt"},  // GBK, the default ANSI code page of these builds
      {"with space.ini", "with space.ini"},
  };
  for (const Case& c : cases) EXPECT_EQ(WireName(c.relative), c.wire) << c.relative;
}

TEST(WireName, RefusesNamesClientsCouldNotReadBack) {
  const fs::path cases[] = {
      "a|b.dll",      // would split the list line
      "tab\there",    // control character
      "line\nbreak",  // would end the list line
#ifndef _WIN32
      "back\\slash",  // one name on POSIX, two folders to a client
#endif
      "c:olon",                  // a drive to the client
      fs::path(u8"\u0e01.txt"),  // not in GBK
      fs::path(u8"\u4e85.txt"),  // GBK 81 7C: its second byte is the field separator
      fs::path(std::string(kMaxNameBytes + 1, 'n')),
  };
  for (const fs::path& relative : cases)
    EXPECT_THROW(WireName(relative), UnservableName) << relative;
}

TEST(IsConfinedName, AcceptsRelativeNamesAndRefusesEscapes) {
  struct Case {
    std::string name;
    bool confined;
  };
  const Case cases[] = {
      {"a.dll", true},
      {"Bin\\a.dll", true},
      {"Bin/a.dll", true},
      {"..x\\y..", true},
      {"", false},
      {"..", false},
      {"..\\x.dll", false},
      {"Bin\\..\\..\\x.dll", false},
      {"Bin/../x", false},
      {"Bin\\..", false},
      {"\\x.dll", false},
      {"/etc/passwd", false},
      {"C:\\x.dll", false},
      {"C:x.dll", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsConfinedName(c.name), c.confined) << c.name;
}

}  // namespace
}  // namespace upgrade_server
