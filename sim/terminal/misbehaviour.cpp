// The names of the served terminal's misbehaviours.
#include "sim/terminal/misbehaviour.h"

namespace sim {

// Keeps one table that pairs each misbehaviour with its name, and searches it in both directions.
// The table is built at the first call and lives until the program ends, so references to it stay
// valid.
const std::vector<std::pair<std::string, Misbehaviour>>& MisbehaviourNames() {
  static const std::vector<std::pair<std::string, Misbehaviour>> names = {
      {"none", Misbehaviour::kNone},
      {"drop", Misbehaviour::kDropMidRead},
      {"stall", Misbehaviour::kStall},
      {"bad-checksum", Misbehaviour::kBadChecksum},
      {"stall-at-free-sizes", Misbehaviour::kStallAtFreeSizes},
      {"refuse-free-sizes", Misbehaviour::kRefuseFreeSizes},
      {"huge-count", Misbehaviour::kHugeCount},
      {"huge-prepared-size", Misbehaviour::kHugePreparedSize},
      {"slow", Misbehaviour::kSlow},
      {"foreign-session", Misbehaviour::kForeignSession},
      {"user-missing", Misbehaviour::kUserMissing},
  };
  return names;
}

// The match is exact: "stall" is found, while "Stall" and "" give nullopt.
std::optional<Misbehaviour> MisbehaviourNamed(std::string_view name) {
  for (const auto& [text, misbehaviour] : MisbehaviourNames())
    if (text == name) return misbehaviour;
  return std::nullopt;
}

// The view points into the static table or at a literal, so it outlives the call.
std::string_view MisbehaviourName(Misbehaviour misbehaviour) {
  for (const auto& [text, value] : MisbehaviourNames())
    if (value == misbehaviour) return text;
  return "none";
}

}  // namespace sim
