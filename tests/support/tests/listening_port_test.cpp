// ListeningPort: the port of "listening on ADDRESS:PORT", and a clear error for anything else.
#include "tests/support/listening_port.h"

#include <gtest/gtest.h>

namespace test_support {
namespace {

TEST(ListeningPort, ReadsThePortOfEveryAddressForm) {
  // The IPv6 address holds colons of its own, so the port is what follows the last one; 65535 is
  // the largest a uint16_t holds.
  const struct {
    const char* line;
    uint16_t port;
  } cases[] = {
      {"listening on 127.0.0.1:8008", 8008},
      {"listening on [::1]:4370\n", 4370},
      {"listening on 0.0.0.0:65535\r\n", 65535},
  };
  for (const auto& c : cases) EXPECT_EQ(ListeningPort(c.line, "server"), c.port) << c.line;
}

TEST(ListeningPort, OtherLinesNameTheServerAndTheLine) {
  // The port may be missing, empty, followed by other text, zero or too large: cut to 16 bits,
  // 70000 would pass as 4464.
  for (const char* line :
       {"", "listening on 127.0.0.1", "listening on 127.0.0.1:", "listening on 127.0.0.1:80x",
        "listening on 127.0.0.1:0", "listening on 127.0.0.1:70000", "serving on 127.0.0.1:80"}) {
    try {
      ListeningPort(line, "upgrade-server");
      // Unlike FAIL, this lets the loop go on to the remaining lines.
      ADD_FAILURE() << "accepted: " << line;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                "upgrade-server reported no port: \"" + std::string(line) + "\"");
    }
  }
}

}  // namespace
}  // namespace test_support
