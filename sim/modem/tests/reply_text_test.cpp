// Escapes of reply texts typed on the simulator's command line.
#include "sim/modem/reply_text.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

TEST(ReplyText, TurnsEscapesIntoBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {R"(\r\nOK\r\n)", "\r\nOK\r\n"},
      {R"(a\\b)", "a\\b"},
      {R"(\x1A\x41)",
       "\x1A"
       "A"},
      {R"(\xZZ)", R"(\xZZ)"},
      {R"(\x4)", R"(\x4)"},
      {"end\\", "end\\"},
      {R"(\q)", R"(\q)"},
  };
  for (const auto& [escaped, bytes] : cases) EXPECT_EQ(ReplyText(escaped), bytes) << escaped;
}

}  // namespace
}  // namespace sim
