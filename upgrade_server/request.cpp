// Reading of client requests with every length and command checked before anything is allocated.
#include "upgrade_server/request.h"

namespace upgrade_server {

// Turns the raw bytes of a client request into a Request in two steps. RequestBodyLength bounds
// the announced length, which tells the caller how many bytes to read; ParseRequestBody then
// splits those bytes into a command and its argument. Both throw RequestError instead of returning
// a partial result.
size_t RequestBodyLength(std::span<const uint8_t, kRequestPrefixBytes> prefix) {
  // Bytes 00 00 00 05 give 5, while FF FF FF FF gives -1 and fails the next check.
  const int32_t length =
      static_cast<int32_t>((uint32_t{prefix[0]} << 24) | (uint32_t{prefix[1]} << 16) |
                           (uint32_t{prefix[2]} << 8) | uint32_t{prefix[3]});
  if (length < 1)
    throw RequestError("request length " + std::to_string(length) + " leaves no command byte");
  if (static_cast<size_t>(length) > kMaxRequestBody)
    throw RequestError("request length " + std::to_string(length) + " exceeds the limit of " +
                       std::to_string(kMaxRequestBody));
  return static_cast<size_t>(length);
}

Request ParseRequestBody(std::span<const uint8_t> body) {
  if (body.empty()) throw RequestError("request without a command byte");
  // The limit is 1025 bytes: one for the command and 1024 for the name.
  if (body.size() > kMaxRequestBody) throw RequestError("request longer than the limit");
  const auto argument = body.subspan(1);
  switch (body[0]) {
    case static_cast<uint8_t>(Command::kSendList):
      if (!argument.empty()) throw RequestError("list request with an argument");
      return {Command::kSendList, {}};
    case static_cast<uint8_t>(Command::kSendFile):
      return {Command::kSendFile, std::string(argument.begin(), argument.end())};
    case static_cast<uint8_t>(Command::kSendManifest):
      if (!argument.empty()) throw RequestError("manifest request with an argument");
      return {Command::kSendManifest, {}};
    default:
      throw RequestError("unknown command " + std::to_string(body[0]));
  }
}

}  // namespace upgrade_server
