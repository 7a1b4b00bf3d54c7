// The messages of the dataserver protocol and their encoding into frames.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "dataserver/wire/protocol.h"
#include "dataserver/wire/value.h"

namespace dataserver {

struct Challenge {
  std::array<uint8_t, kNonceBytes> nonce{};
  bool password_required = false;
  bool operator==(const Challenge&) const = default;
};

struct Login {
  std::array<uint8_t, kProofBytes> proof{};
  bool operator==(const Login&) const = default;
};

// `window`: how many requests the server takes in flight (version 2; 1 on a version-1 link).
struct LoginAccepted {
  uint16_t window = 1;
  bool operator==(const LoginAccepted&) const = default;
};

// SQL text with named parameters; `want_rows` false runs it as a statement without result set.
struct SqlRequest {
  bool want_rows = true;
  std::string sql;
  std::vector<Param> params;
  bool operator==(const SqlRequest&) const = default;
};

struct DescribeProcedure {
  std::string name;
  bool operator==(const DescribeProcedure&) const = default;
};

struct CallProcedure {
  std::string name;
  std::vector<Param> params;
  bool operator==(const CallProcedure&) const = default;
};

struct ResultSet {
  std::vector<std::string> columns;
  std::vector<std::vector<Value>> rows;
  bool operator==(const ResultSet&) const = default;
  // Index of the column named `name` (letter case ignored), or empty.
  std::optional<size_t> FindColumn(std::string_view name) const;
};

struct RowsAffected {
  int64_t count = 0;
  bool operator==(const RowsAffected&) const = default;
};

enum class ParamType : uint8_t { kInteger = 1, kText = 2, kDateTime = 3 };
enum class ParamDirection : uint8_t { kIn = 1, kInOut = 2, kOut = 3 };

struct ParamInfo {
  std::string name;  // with its leading '@'
  ParamType type = ParamType::kText;
  ParamDirection direction = ParamDirection::kIn;
  bool operator==(const ParamInfo&) const = default;
};

struct ProcedureParams {
  std::vector<ParamInfo> params;
  bool operator==(const ProcedureParams&) const = default;
};

// The values of a procedure's in/out and out parameters after its execution.
struct ProcedureOutputs {
  std::vector<Param> values;
  bool operator==(const ProcedureOutputs&) const = default;
};

struct ErrorReply {
  int32_t code = 0;
  std::string message;
  bool operator==(const ErrorReply&) const = default;
  // An error frame's content: the message cut to what the frame carries, at a UTF-8 character
  // boundary.
  static ErrorReply Of(int32_t code, std::string message);
};

using Message =
    std::variant<Challenge, Login, LoginAccepted, SqlRequest, DescribeProcedure, CallProcedure,
                 ResultSet, RowsAffected, ProcedureParams, ProcedureOutputs, ErrorReply>;

// The whole frame (header included) in wire `version`. Throws WireError when a field or the frame
// exceeds its bound.
std::vector<uint8_t> EncodeFrame(const Message& message, uint8_t version = kProtocolVersion);

// Reads the header: the payload length that follows. Throws WireError when it is 0 or over
// kMaxPayloadBytes, so a reader never allocates for an oversize frame.
size_t ParsePayloadLength(std::span<const uint8_t, kFrameHeaderBytes> header);

// Decodes a payload (version, type, body); `version`, when given, receives the frame's version.
// Throws WireError for an unknown version or type or a malformed body.
Message DecodePayload(std::span<const uint8_t> payload, uint8_t* version = nullptr);

}  // namespace dataserver
