// How a served terminal fails, for tests of the network binding: named on terminal-sim's command
// line and in a terminal file's [failures] section.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

// Each fails once, at the first read of the records unless said otherwise.
enum class Misbehaviour {
  kNone,
  kDropMidRead,       // the connection ends halfway through the records
  kStall,             // the records never come
  kBadChecksum,       // the records come with a wrong checksum
  kStallAtFreeSizes,  // the free sizes are never answered
  kRefuseFreeSizes,   // the free sizes are refused
  kHugeCount,         // the free sizes claim 107,374,181 records and as much room
  kHugePreparedSize,  // the records are prepared as 4,294,967,233 bytes
  kSlow,              // every answer to a chunk comes in 64-byte packets, 50 ms apart
  kForeignSession,    // the records come in another session
  kUserMissing,       // the user table lacks the last user (8-byte layout)
};

// The name of each misbehaviour, "none" included, in the order above.
const std::vector<std::pair<std::string, Misbehaviour>>& MisbehaviourNames();

// The misbehaviour so named; none for a name not listed.
std::optional<Misbehaviour> MisbehaviourNamed(std::string_view name);

std::string_view MisbehaviourName(Misbehaviour misbehaviour);

}  // namespace sim
