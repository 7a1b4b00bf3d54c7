// Escaping of control characters in log lines.
#include "server_support/log_text.h"

#include <gtest/gtest.h>

namespace server_support {
namespace {

TEST(LogText, ControlCharactersBecomeEscapesAndTheRestStays) {
  const struct {
    // A std::string, not a char pointer, so that the NUL case keeps its full length: 3 + 1 + 3 = 7
    // characters.
    std::string text;
    std::string escaped;
  } cases[] = {
      {"plain 名字", "plain 名字"},
      {"a\nforged line", "a\\x0aforged line"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\r\t\x1b[31m\x7f", "\\x0d\\x09\\x1b[31m\\x7f"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escaped);
    // The Chinese text guards the bytes above 0x7F, which must pass unchanged.
    EXPECT_EQ(EscapeControls(c.text), c.escaped);
  }
}

}  // namespace
}  // namespace server_support
