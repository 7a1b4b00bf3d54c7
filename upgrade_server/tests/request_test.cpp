// Request reading: lengths, commands and names, with every malformed form refused.
#include "upgrade_server/request.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace upgrade_server {
namespace {

// Feeds hand-made bytes to the two steps of reading a request: RequestBodyLength judges the
// four-byte length, then ParseRequestBody splits the body into command and name. Each step throws
// RequestError for input it refuses. Helpers here build the byte containers both functions take.
std::array<uint8_t, 4> Prefix(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// The iterator pair copies every byte, so zero bytes inside the text survive.
std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(RequestBodyLength, AcceptsOneCommandByteUpToTheBound) {
  struct Case {
    uint32_t prefix;
    size_t length;
  };
  for (const Case& c : {Case{1, 1}, Case{10, 10}, Case{kMaxRequestBody, kMaxRequestBody}})
    EXPECT_EQ(RequestBodyLength(Prefix(c.prefix)), c.length) << c.prefix;
}

TEST(RequestBodyLength, RefusesZeroNegativeAndOversize) {
  // 0xFFFFFFFF is -1 to a signed reader, and 0x01000000 is a length of 1 to a reader with the
  // wrong byte order; both must be refused.
  for (const uint32_t prefix :
       {0u, 0xFFFFFFFFu, 0x80000000u, uint32_t{kMaxRequestBody + 1}, 0x7FFFFFFFu, 0x01000000u})
    EXPECT_THROW(RequestBodyLength(Prefix(prefix)), RequestError) << prefix;
}

TEST(ParseRequestBody, ReadsTheListManifestAndFileRequests) {
  struct Case {
    std::string body;
    Command command;
    std::string name;
  };
  const Case cases[] = {
      {std::string(1, '\0'), Command::kSendList, ""},
      {"\x02", Command::kSendManifest, ""},
      {"\x01"
       "Bin\\a.dll",
       Command::kSendFile, "Bin\\a.dll"},
      {"\x01"
       "a",
       Command::kSendFile, "a"},
      // An empty name is well formed; the server refuses it as a name it does not serve.
      {"\x01", Command::kSendFile, ""},
      {"\x01"
       "\xB1\xED.txt",
       Command::kSendFile, "\xB1\xED.txt"},
      {"\x01" + std::string(kMaxNameBytes, 'n'), Command::kSendFile,
       std::string(kMaxNameBytes, 'n')},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> body = Bytes(c.body);
    const Request request = ParseRequestBody(body);
    EXPECT_EQ(request.command, c.command) << c.body;
    EXPECT_EQ(request.name, c.name);
  }
}

TEST(ParseRequestBody, RefusesMalformedBodies) {
  const std::string cases[] = {
      "",
      std::string("\0x", 2),  // list with an argument
      "\x02"
      "a",                                           // manifest request with an argument
      "\x03",                                        // unknown command
      "\xFF",                                        // unknown command
      "\x01" + std::string(kMaxNameBytes + 1, 'n'),  // name over the bound
  };
  for (const std::string& body : cases)
    EXPECT_THROW(ParseRequestBody(Bytes(body)), RequestError) << body.size();
}

}  // namespace
}  // namespace upgrade_server
