// Reply layouts of +CPMS and +CMGR as the modem sends them after the echoed command.
#include "smslink/modem_replies.h"

#include <cctype>
#include <charconv>

namespace smslink {
namespace {

// The decimal digits (at most three) from `pos` (0-based), and where they end.
std::optional<std::pair<int, size_t>> DigitRun(std::string_view text, size_t pos) {
  if (pos >= text.size()) return std::nullopt;
  const std::string_view digits = text.substr(pos, 3);
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end == digits.data() || digits[0] == '-' || digits[0] == '+') {
    return std::nullopt;
  }
  return std::pair{value, pos + static_cast<size_t>(end - digits.data())};
}

std::optional<int> HexOctet(std::string_view text, size_t pos) {
  if (pos + 2 > text.size() || !std::isxdigit(static_cast<unsigned char>(text[pos]))) {
    return std::nullopt;
  }
  int value = 0;
  const auto [end, error] = std::from_chars(text.data() + pos, text.data() + pos + 2, value, 16);
  if (error != std::errc() || end != text.data() + pos + 2) return std::nullopt;
  return value;
}

}  // namespace

std::optional<StorageCounts> ParseStorageReply(std::string_view reply) {
  if (reply.substr(std::min<size_t>(15, reply.size()), 3) != "+CP") return std::nullopt;
  const auto used = DigitRun(reply, 22);
  if (!used || used->second >= reply.size() || reply[used->second] != ',') return std::nullopt;
  const auto capacity = DigitRun(reply, used->second + 1);
  if (!capacity) return std::nullopt;
  return StorageCounts{used->first, capacity->first};
}

std::optional<std::string> PduOfReadReply(std::string_view reply) {
  if (!reply.starts_with("AT+CMG")) return std::nullopt;
  const size_t comma = reply.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto length = DigitRun(reply, comma + 2);
  if (!length) return std::nullopt;
  const size_t line_feed = reply.find('\n', length->second);
  if (line_feed == std::string_view::npos) return std::nullopt;
  const size_t start = line_feed + 1;
  // The service-centre part is as long as its own first octet says.
  const auto service_centre = HexOctet(reply, start);
  if (!service_centre) return std::nullopt;
  const size_t pdu_length = 2 * (1 + static_cast<size_t>(*service_centre) + length->first);
  if (start + pdu_length + 2 > reply.size() || reply.substr(start + pdu_length, 2) != "\r\n") {
    return std::nullopt;
  }
  // The whole text on its one line: a length too long would otherwise swallow the line end.
  const std::string_view pdu = reply.substr(start, pdu_length);
  if (pdu.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  return std::string(pdu);
}

bool EndsInCmsError(std::string_view reply) {
  if (!reply.ends_with("\r\n")) return false;
  reply.remove_suffix(2);
  const size_t line_feed = reply.rfind('\n');
  const std::string_view last =
      line_feed == std::string_view::npos ? reply : reply.substr(line_feed + 1);
  return last.starts_with("+CMS ERROR:");
}

}  // namespace smslink
