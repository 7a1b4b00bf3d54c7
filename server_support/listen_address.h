// The servers' --listen option: "ADDRESS:PORT", the address in brackets when it is IPv6.
#pragma once

#include <asio.hpp>
#include <string>

namespace server_support {

// The endpoint `text` names; port 0 asks for any free port. Throws std::invalid_argument
// naming what is wrong when the text is not ADDRESS:PORT with a numeric address and a port of
// at most 65535.
asio::ip::tcp::endpoint ParseListenAddress(const std::string& text);

// The endpoint written as ParseListenAddress reads it back ("[::1]:80" for IPv6).
std::string ListenAddressText(const asio::ip::tcp::endpoint& endpoint);

}  // namespace server_support
