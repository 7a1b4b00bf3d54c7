// Reading the modem's replies to the storage selection and to AT+CMGR. Replies include the echoed
// command; positions in the comments count characters from 1.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace smslink {

struct StorageCounts {
  int used = 0;
  int capacity = 0;
};

// "+CP" must stand at 16 to 18 (after the 13 echoed characters and CR LF); the used count and the
// capacity are the digit runs "U,T" from 23 on. Empty when the reply has another layout.
std::optional<StorageCounts> ParseStorageReply(std::string_view reply);

// The PDU text of a stored message: the reply begins with the echoed "AT+CMG"; the message length
// L follows the "+CMGR: stat," and its empty alpha field; the next line holds the service-centre
// part and the L octets of the message, ended by CR LF. Empty when the reply has another layout.
std::optional<std::string> PduOfReadReply(std::string_view reply);

// True when the reply's last line, ended by CR LF, is a "+CMS ERROR: n" result: the modem has
// answered and will send nothing more.
bool EndsInCmsError(std::string_view reply);

}  // namespace smslink
