// Parsing the address a server listens on, and announcing it.
#include "server_support/listen_address.h"

#include <iostream>
#include <stdexcept>

#include "server_support/log_text.h"

namespace server_support {
namespace {

// Five digits hold the highest port. The length check also keeps std::stoul within its range, so a
// very long number is refused as a bad port and never throws std::out_of_range.
constexpr size_t kMaxPortDigits = 5;
constexpr unsigned long kMaxPort = 65535;

}  // namespace

asio::ip::tcp::endpoint ParseListenAddress(const std::string& text) {
  // The last colon splits the text, so an IPv6 address keeps its own: "::1:80" gives host "::1"
  // and port "80".
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    throw std::invalid_argument("--listen wants ADDRESS:PORT, got \"" + text + "\"");
  }
  std::string host = text.substr(0, colon);
  // The size test comes first because front() and back() need a non-empty string; ":80" leaves the
  // host empty.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  // Digits only: std::stoul alone would also take a sign or leading blanks.
  const std::string port_text = text.substr(colon + 1);
  if (port_text.empty() || port_text.size() > kMaxPortDigits ||
      port_text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(port_text) > kMaxPort) {
    throw std::invalid_argument("--listen: bad port \"" + port_text + "\"");
  }
  std::error_code error;
  // Takes numeric addresses only and looks no name up, so "localhost" fails here. The error_code
  // form lets the refusal quote the host.
  const asio::ip::address address = asio::ip::make_address(host, error);
  if (error) throw std::invalid_argument("--listen: bad address \"" + host + "\"");
  return {address, static_cast<unsigned short>(std::stoul(port_text))};
}

std::string ListenAddressText(const asio::ip::tcp::endpoint& endpoint) {
  const std::string address = endpoint.address().to_string();
  const std::string port = std::to_string(endpoint.port());
  // The brackets keep the port's colon apart from those of the address.
  return endpoint.address().is_v6() ? "[" + address + "]:" + port : address + ":" + port;
}

void AnnounceListening(const asio::ip::tcp::endpoint& endpoint, std::string_view name) {
  std::string line = "listening on " + ListenAddressText(endpoint);
  if (!name.empty()) line += " for " + EscapeControls(name);
  std::cout << line << std::endl;
}

}  // namespace server_support
