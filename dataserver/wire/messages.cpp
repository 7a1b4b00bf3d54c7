// Encoding and decoding of protocol messages, one body layout per message type.
#include "dataserver/wire/messages.h"

#include "dataserver/wire/byte_codec.h"

namespace dataserver {
namespace {

// Writes a u16 count, then a name and a typed value for each parameter. The limit is tested before
// the count is narrowed to 16 bits. Queries, procedure calls and procedure outputs share this
// layout, which ReadParams mirrors.
void WriteParams(ByteWriter& w, const std::vector<Param>& params) {
  if (params.size() > kMaxParameters) throw WireError("too many parameters");
  w.U16(static_cast<uint16_t>(params.size()));
  for (const Param& p : params) {
    w.Text(p.name, kMaxNameBytes);
    w.WriteValue(p.value);
  }
}

std::vector<Param> ReadParams(ByteReader& r) {
  // Count16 has already bounded the count, so a false one can't reserve more than kMaxParameters
  // entries; it then fails when the reads run out of bytes.
  std::vector<Param> params(r.Count16(kMaxParameters));
  for (Param& p : params) {
    p.name = r.Text(kMaxNameBytes);
    p.value = r.ReadValue();
  }
  return params;
}

struct BodyWriter {
  ByteWriter& w;
  uint8_t version;
  MessageType operator()(const Challenge& m) const {
    w.Bytes(m.nonce);
    w.U8(m.password_required ? 1 : 0);
    return MessageType::kChallenge;
  }
  MessageType operator()(const Login& m) const {
    w.Bytes(m.proof);
    return MessageType::kLogin;
  }
  MessageType operator()(const LoginAccepted& m) const {
    if (version >= 2) w.U16(m.window);
    return MessageType::kLoginAccepted;
  }
  MessageType operator()(const SqlRequest& m) const {
    w.Text(m.sql, kMaxSqlBytes);
    WriteParams(w, m.params);
    return m.want_rows ? MessageType::kQuery : MessageType::kExecute;
  }
  MessageType operator()(const DescribeProcedure& m) const {
    w.Text(m.name, kMaxNameBytes);
    return MessageType::kDescribeProcedure;
  }
  MessageType operator()(const CallProcedure& m) const {
    w.Text(m.name, kMaxNameBytes);
    WriteParams(w, m.params);
    return MessageType::kCallProcedure;
  }
  MessageType operator()(const ResultSet& m) const {
    if (m.columns.size() > kMaxColumns) throw WireError("too many columns");
    w.U16(static_cast<uint16_t>(m.columns.size()));
    for (const auto& c : m.columns) w.Text(c, kMaxNameBytes);
    w.U32(static_cast<uint32_t>(m.rows.size()));
    for (const auto& row : m.rows) {
      if (row.size() != m.columns.size()) throw WireError("row width differs from the columns");
      for (const auto& v : row) w.WriteValue(v);
    }
    return MessageType::kResultSet;
  }
  MessageType operator()(const RowsAffected& m) const {
    w.U64(static_cast<uint64_t>(m.count));
    return MessageType::kRowsAffected;
  }
  MessageType operator()(const ProcedureParams& m) const {
    if (m.params.size() > kMaxParameters) throw WireError("too many parameters");
    w.U16(static_cast<uint16_t>(m.params.size()));
    for (const auto& p : m.params) {
      w.Text(p.name, kMaxNameBytes);
      w.U8(static_cast<uint8_t>(p.type));
      w.U8(static_cast<uint8_t>(p.direction));
    }
    return MessageType::kProcedureParams;
  }
  MessageType operator()(const ProcedureOutputs& m) const {
    WriteParams(w, m.values);
    return MessageType::kProcedureOutputs;
  }
  MessageType operator()(const ErrorReply& m) const {
    w.U32(static_cast<uint32_t>(m.code));
    w.Text(m.message, kMaxMessageBytes);
    return MessageType::kError;
  }
};

// Fixed-size fields carry no length prefix. Bytes throws if fewer than N are left, and the copy is
// needed because it returns only a view of the frame.
template <size_t N>
std::array<uint8_t, N> ReadArray(ByteReader& r) {
  std::array<uint8_t, N> out{};
  const auto bytes = r.Bytes(N);
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

Message DecodeBody(MessageType type, uint8_t version, ByteReader& r) {
  switch (type) {
    case MessageType::kChallenge: {
      Challenge m;
      m.nonce = ReadArray<kNonceBytes>(r);
      const uint8_t flag = r.U8();
      if (flag > 1) throw WireError("bad password flag");
      m.password_required = flag == 1;
      return m;
    }
    case MessageType::kLogin:
      return Login{ReadArray<kProofBytes>(r)};
    case MessageType::kLoginAccepted: {
      LoginAccepted m;
      if (version >= 2) {
        m.window = r.U16();
        if (m.window == 0) throw WireError("window of no requests");
      }
      return m;
    }
    case MessageType::kQuery:
    case MessageType::kExecute: {
      SqlRequest m;
      m.want_rows = type == MessageType::kQuery;
      m.sql = r.Text(kMaxSqlBytes);
      m.params = ReadParams(r);
      return m;
    }
    case MessageType::kDescribeProcedure:
      return DescribeProcedure{r.Text(kMaxNameBytes)};
    case MessageType::kCallProcedure: {
      CallProcedure m;
      m.name = r.Text(kMaxNameBytes);
      m.params = ReadParams(r);
      return m;
    }
    case MessageType::kResultSet: {
      ResultSet m;
      m.columns.resize(r.Count16(kMaxColumns));
      for (auto& c : m.columns) c = r.Text(kMaxNameBytes);
      const uint32_t rows = r.U32();
      // Each value takes at least one byte: a larger count cannot be honest.
      if (!m.columns.empty() && rows > r.remaining() / m.columns.size()) {
        throw WireError("row count exceeds the frame");
      }
      if (m.columns.empty() && rows != 0) throw WireError("rows without columns");
      m.rows.resize(rows);
      for (auto& row : m.rows) {
        row.reserve(m.columns.size());
        for (size_t i = 0; i < m.columns.size(); ++i) row.push_back(r.ReadValue());
      }
      return m;
    }
    case MessageType::kRowsAffected:
      return RowsAffected{static_cast<int64_t>(r.U64())};
    case MessageType::kProcedureParams: {
      ProcedureParams m;
      m.params.resize(r.Count16(kMaxParameters));
      for (auto& p : m.params) {
        p.name = r.Text(kMaxNameBytes);
        const uint8_t t = r.U8();
        const uint8_t d = r.U8();
        if (t < 1 || t > 3 || d < 1 || d > 3) throw WireError("bad parameter type or direction");
        p.type = static_cast<ParamType>(t);
        p.direction = static_cast<ParamDirection>(d);
      }
      return m;
    }
    case MessageType::kProcedureOutputs:
      return ProcedureOutputs{ReadParams(r)};
    case MessageType::kError: {
      ErrorReply m;
      m.code = static_cast<int32_t>(r.U32());
      m.message = r.Text(kMaxMessageBytes);
      return m;
    }
  }
  throw WireError("unknown message type");
}

}  // namespace

// Names are compared with SameName, so letter case doesn't matter. If several columns match, the
// first one wins.
std::optional<size_t> ResultSet::FindColumn(std::string_view name) const {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (SameName(columns[i], name)) return i;
  }
  return std::nullopt;
}

ErrorReply ErrorReply::Of(int32_t code, std::string message) {
  if (message.size() > kMaxMessageBytes) {
    size_t end = kMaxMessageBytes;
    while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
    message.resize(end);
  }
  return ErrorReply{code, std::move(message)};
}

std::vector<uint8_t> EncodeFrame(const Message& message, uint8_t version) {
  ByteWriter w;
  w.U32(0);  // length, filled in below
  w.U8(version);
  w.U8(0);  // type, filled in below
  const MessageType type = std::visit(BodyWriter{w, version}, message);
  auto& bytes = w.bytes();
  const size_t payload = bytes.size() - kFrameHeaderBytes;
  if (payload > kMaxPayloadBytes) throw WireError("frame exceeds the size limit");
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(payload >> (24 - 8 * i));
  bytes[kFrameHeaderBytes + 1] = static_cast<uint8_t>(type);
  return std::move(bytes);
}

// Each byte is widened before shifting, because a byte of 0x80 or more shifted by 24 as an int
// would reach the sign bit. Both limits are tested here, so a caller can refuse a bad length
// before it reads or allocates the payload.
size_t ParsePayloadLength(std::span<const uint8_t, kFrameHeaderBytes> header) {
  const size_t length = size_t{header[0]} << 24 | size_t{header[1]} << 16 | size_t{header[2]} << 8 |
                        size_t{header[3]};
  if (length < 2) throw WireError("frame too short");
  if (length > kMaxPayloadBytes) throw WireError("frame exceeds the size limit");
  return length;
}

Message DecodePayload(std::span<const uint8_t> payload, uint8_t* version) {
  ByteReader r(payload);
  const uint8_t frame_version = r.U8();
  if (frame_version < kOldestProtocolVersion || frame_version > kProtocolVersion) {
    throw WireError("unsupported protocol version");
  }
  if (version) *version = frame_version;
  const uint8_t type = r.U8();
  if (type < 1 || type > static_cast<uint8_t>(MessageType::kError)) {
    throw WireError("unknown message type");
  }
  Message m = DecodeBody(static_cast<MessageType>(type), frame_version, r);
  r.ExpectEnd();
  return m;
}

}  // namespace dataserver
