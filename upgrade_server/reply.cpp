// Encoding of reply prefixes and refusals.
#include "upgrade_server/reply.h"

namespace upgrade_server {

ReplyPrefix MakeReplyPrefix(uint8_t status, uint32_t length) {
  // Each cast keeps the low eight bits, highest byte first: length 300 becomes 0, 0, 1, 44.
  return {status, static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
          static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
}

std::string RefusalReply(std::string_view message) {
  // The length counts the closing zero: "no" announces 3 and makes a reply of 8 bytes.
  const ReplyPrefix prefix =
      MakeReplyPrefix(kRefusedStatus, static_cast<uint32_t>(message.size() + 1));
  std::string reply(prefix.begin(), prefix.end());
  reply += message;
  reply += '\0';
  return reply;
}

}  // namespace upgrade_server
