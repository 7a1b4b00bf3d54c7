// The bytes that open each reply: a status byte and a 32-bit big-endian length.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace upgrade_server {

constexpr uint8_t kListStatus = 0;     // a list block follows
constexpr uint8_t kFileStatus = 1;     // the file's size and contents follow
constexpr uint8_t kRefusedStatus = 2;  // a message block follows

using ReplyPrefix = std::array<uint8_t, 5>;

// Status, then the length (a list's or message's block length, or a file's size).
ReplyPrefix MakeReplyPrefix(uint8_t status, uint32_t length);

// A refusal: the status, then the message as a block of length N whose first N - 1 bytes are the
// text and whose last byte is a zero, the form of a list reply that clients already read.
std::string RefusalReply(std::string_view message);

}  // namespace upgrade_server
