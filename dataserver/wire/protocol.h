// Constants of the dataserver wire protocol: version, bounds, message types and error codes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dataserver {

// Version 2 lets a client send a window of requests before their answers; a peer of version 1
// takes one request at a time. A client logs in with the newest version it speaks and falls back
// when the server refuses it; the server answers in the version of the login.
inline constexpr uint8_t kProtocolVersion = 2;
inline constexpr uint8_t kOldestProtocolVersion = 1;
// Requests a version-2 server takes in flight from one client unless set otherwise.
inline constexpr uint16_t kDefaultWindow = 64;
inline constexpr uint16_t kDefaultPort = 8008;

// Every frame is: u32 payload length (big-endian), then the payload: u8 protocol version, u8
// message type, message body. The length counts the payload only.
inline constexpr size_t kFrameHeaderBytes = 4;
inline constexpr size_t kMaxPayloadBytes = 4 * 1024 * 1024;
// Before login the server takes no larger frame: the login's payload is 34 bytes.
inline constexpr size_t kMaxLoginPayloadBytes = 256;
inline constexpr size_t kMaxSqlBytes = 64 * 1024;
inline constexpr size_t kMaxNameBytes = 128;
inline constexpr size_t kMaxTextBytes = 1024 * 1024;
inline constexpr size_t kMaxMessageBytes = 4096;
inline constexpr size_t kMaxParameters = 256;
inline constexpr size_t kMaxColumns = 256;
inline constexpr size_t kNonceBytes = 32;
inline constexpr size_t kProofBytes = 32;

enum class MessageType : uint8_t {
  kChallenge = 1,          // server -> client, first frame of a connection
  kLogin = 2,              // client -> server
  kLoginAccepted = 3,      // server -> client
  kQuery = 4,              // client -> server: SQL text with a result set
  kExecute = 5,            // client -> server: SQL text without a result set
  kDescribeProcedure = 6,  // client -> server
  kCallProcedure = 7,      // client -> server
  kResultSet = 8,          // server -> client
  kRowsAffected = 9,       // server -> client
  kProcedureParams = 10,   // server -> client
  kProcedureOutputs = 11,  // server -> client
  kError = 12,             // server -> client
};

// Error codes carried by error frames and reported by the client after a failure.
enum ErrorCode : int32_t {
  kErrorProtocol = 10001,          // malformed, oversize or out-of-order frame
  kErrorLoginRequired = 10002,     // a request before a completed login
  kErrorPasswordRejected = 10003,  // wrong login password
  kErrorSql = 10004,               // the store rejected or failed the statement
  kErrorUnsupportedSql = 10005,    // the statement uses a construct the store cannot translate
  kErrorNoSuchProcedure = 10006,
  kErrorParameter = 10007,       // missing, unknown or mistyped parameter
  kErrorResultTooLarge = 10008,  // the answer would not fit in one frame
  kErrorServer = 10009,          // the server failed for a reason of its own
  kErrorLoginThrottled = 10010,  // too many failed logins from the address: try again later
  // Client-side failures, never sent by the server.
  kErrorNotConnected = 10020,
  kErrorConnectFailed = 10021,
  kErrorLinkLost = 10022,
  kErrorTimeout = 10023,
};

}  // namespace dataserver
