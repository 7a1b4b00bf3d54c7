// The upgrade server's reading of one client request: a 4-byte length, a command byte and a name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace upgrade_server {

// Clients name files with Windows paths; anything longer is not a name we could have listed, and
// the bound keeps one request from making the server hold an arbitrary amount of memory.
constexpr size_t kMaxNameBytes = 1024;
constexpr size_t kRequestPrefixBytes = 4;
constexpr size_t kMaxRequestBody = 1 + kMaxNameBytes;

// kSendManifest comes only from clients that hold the site's key.
enum class Command : uint8_t { kSendList = 0, kSendFile = 1, kSendManifest = 2 };

struct Request {
  Command command;
  std::string name;  // the file's relative name in the client's ANSI bytes; empty for the list
};

// A request the server cannot answer; the connection that sent it is closed.
class RequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The length of the rest of the request from its 4-byte big-endian prefix.
size_t RequestBodyLength(std::span<const uint8_t, kRequestPrefixBytes> prefix);

// The command byte and its argument: the list takes none, a file request takes the name.
Request ParseRequestBody(std::span<const uint8_t> body);

}  // namespace upgrade_server
