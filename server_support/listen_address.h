// The servers' --listen option: "ADDRESS:PORT", the address in brackets when it is IPv6; and
// the line that tells where a started server listens.
#pragma once

#include <asio.hpp>
#include <string>
#include <string_view>

namespace server_support {

// The endpoint `text` names; port 0 asks for any free port. Throws std::invalid_argument
// naming what is wrong when the text is not ADDRESS:PORT with a numeric address and a port of
// at most 65535.
asio::ip::tcp::endpoint ParseListenAddress(const std::string& text);

// The endpoint written as ParseListenAddress reads it back ("[::1]:80" for IPv6).
std::string ListenAddressText(const asio::ip::tcp::endpoint& endpoint);

// Prints "listening on ADDRESS:PORT" on standard output, with " for NAME" (control characters
// escaped) when several listeners of one process need telling apart, and flushes it: tests and
// scripts wait for this line to learn the port.
void AnnounceListening(const asio::ip::tcp::endpoint& endpoint, std::string_view name = {});

}  // namespace server_support
