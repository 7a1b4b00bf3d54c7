// The --listen text both servers accept, and what each refusal says.
#include "server_support/listen_address.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace server_support {
namespace {

// Covers port 0, the highest port, and IPv6 with and without brackets; "::1:80" depends on the
// split at the last colon.
TEST(ListenAddress, ParsesAddressAndPort) {
  const struct {
    const char* text;
    const char* address;
    unsigned short port;
  } cases[] = {
      {"127.0.0.1:8008", "127.0.0.1", 8008},
      {"0.0.0.0:0", "0.0.0.0", 0},
      {"[::1]:65535", "::1", 65535},
      {"[::ffff:127.0.0.1]:9000", "::ffff:127.0.0.1", 9000},
      {"::1:80", "::1", 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A refusal throws out of the loop and ends the test, so the cases after it would not run.
    const asio::ip::tcp::endpoint endpoint = ParseListenAddress(c.text);
    EXPECT_EQ(endpoint.address(), asio::ip::make_address(c.address));
    EXPECT_EQ(endpoint.port(), c.port);
  }
}

// What a server prints as its address reads back as the same endpoint.
TEST(ListenAddress, TextReadsBackAsTheSameEndpoint) {
  const struct {
    const char* address;
    unsigned short port;
    const char* text;
  } cases[] = {
      {"127.0.0.1", 8008, "127.0.0.1:8008"},
      {"::1", 65535, "[::1]:65535"},
      {"::ffff:127.0.0.1", 0, "[::ffff:127.0.0.1]:0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(c.address), c.port);
    EXPECT_EQ(ListenAddressText(endpoint), c.text);
    // Goes through both functions, so a change to the bracket rule in just one of them shows up
    // here.
    EXPECT_EQ(ParseListenAddress(ListenAddressText(endpoint)), endpoint);
  }
}

// The messages are compared whole, so a change of wording in ParseListenAddress has to be made
// here too. The cases follow its order of checks: no colon, then a bad port, then a bad address.
TEST(ListenAddress, RefusesWhatIsNotAddressAndPort) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"127.0.0.1", "--listen wants ADDRESS:PORT, got \"127.0.0.1\""},
      {"127.0.0.1:", "--listen: bad port \"\""},
      {"127.0.0.1:65536", "--listen: bad port \"65536\""},
      {"127.0.0.1:123456", "--listen: bad port \"123456\""},
      {"127.0.0.1:+80", "--listen: bad port \"+80\""},
      {"127.0.0.1: 80", "--listen: bad port \" 80\""},
      {"127.0.0.1:-1", "--listen: bad port \"-1\""},
      {"127.0.0.1:80x", "--listen: bad port \"80x\""},
      {"localhost:80", "--listen: bad address \"localhost\""},
      {":80", "--listen: bad address \"\""},
      {"[::1:80", "--listen: bad address \"[::1\""},
  };
  // "65536" has five digits and fails on its value, while "123456" already fails on its length.
  // "[::1:80" splits into "[::1" and "80"; without a closing bracket the host keeps its "[" and is
  // no address.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseListenAddress(c.text);
      // Reached only when nothing was thrown; the loop then goes on with the next case.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      // The std::string makes this compare characters; two char pointers would be compared as
      // addresses.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// The line tests and scripts wait for: the address as --listen reads it, then the listener's name
// when there is one, escaped so that a name cannot forge a second line.
TEST(ListenAddress, AnnouncesWhereItListens) {
  const struct {
    const char* address;
    unsigned short port;
    std::string_view name;
    const char* line;
  } cases[] = {
      {"127.0.0.1", 4370, "", "listening on 127.0.0.1:4370\n"},
      {"::1", 9000, "", "listening on [::1]:9000\n"},
      {"127.0.0.1", 40001, "t001.ini", "listening on 127.0.0.1:40001 for t001.ini\n"},
      {"127.0.0.1", 40002, "a b\nlistening on x:1",
       "listening on 127.0.0.1:40002 for a b\\x0alistening on x:1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::ostringstream out;
    // AnnounceListening writes to std::cout itself, so its buffer is swapped for the length of the
    // call.
    std::streambuf* const saved = std::cout.rdbuf(out.rdbuf());
    AnnounceListening({asio::ip::make_address(c.address), c.port}, c.name);
    // Put back before the check, so that a failure message reaches the real output and std::cout
    // does not keep a buffer that dies with `out`.
    std::cout.rdbuf(saved);
    EXPECT_EQ(out.str(), c.line);
  }
}

}  // namespace
}  // namespace server_support
