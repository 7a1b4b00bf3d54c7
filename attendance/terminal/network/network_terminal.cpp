// The cycle's operations as protocol commands: connect (and authenticate), disable and enable,
// the free sizes, the buffered reads in chunks (records, and users for the 8-byte layout),
// clear, refresh and exit.
#include "attendance/terminal/network/network_terminal.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "attendance/terminal/network/live_event.h"

namespace attendance::network {
namespace {

// Chunk requests sent ahead of their answers over TCP.
constexpr std::size_t kChunksAhead = 64;  // about 4 MB
// More events than a terminal's punches can make in the time of one answer.
constexpr int kMaxEventsBeforeReply = 1000;

// The reply numbers run from 1 and wrap below 65535.
std::uint16_t NextReply(std::uint16_t reply) {
  return static_cast<std::uint16_t>((reply + 1) % 65535);
}

}  // namespace

NetworkTerminal::NetworkTerminal(NetworkSettings settings, FailureSink failures)
    : settings_(settings), failures_(std::move(failures)) {}

NetworkTerminal::~NetworkTerminal() = default;

void NetworkTerminal::Report(const std::string& line) {
  if (failures_) failures_("terminal " + where_ + ": " + line);
}

bool NetworkTerminal::Guarded(const std::function<bool()>& step) {
  if (!Linked()) return false;
  try {
    return step();
  } catch (const ProtocolError& e) {
    last_failure_ = e.what();
    link_->Close();
    Report(last_failure_);
    return false;
  }
}

Packet NetworkTerminal::ReceiveReply(std::size_t max_data, std::uint16_t expected) {
  Packet reply = link_->Receive(max_data);
  // A live session's events may come before the answer; the terminal keeps their punches.
  for (int skipped = 0; IsEventPacket(reply); ++skipped) {
    if (skipped == kMaxEventsBeforeReply)
      throw ProtocolError("events without end where an answer was expected");
    reply = link_->Receive(max_data);
  }
  // Before the connect is answered the session is not known yet.
  if (session_ != 0 && reply.session != session_)
    throw ProtocolError("reply of session " + std::to_string(reply.session) + " in session " +
                        std::to_string(session_));
  if (reply.reply != expected)
    throw ProtocolError("reply number " + std::to_string(reply.reply) + " where " +
                        std::to_string(expected) + " was expected");
  return reply;
}

std::uint16_t NetworkTerminal::SendRequest(std::uint16_t command, std::vector<std::uint8_t> data) {
  reply_ = NextReply(reply_);
  link_->Send({command, session_, reply_, std::move(data)});
  return reply_;
}

Packet NetworkTerminal::Exchange(std::uint16_t command, std::vector<std::uint8_t> data) {
  return ReceiveReply(kMaxPacketData, SendRequest(command, std::move(data)));
}

bool NetworkTerminal::Acknowledged(std::uint16_t command, std::vector<std::uint8_t> data) {
  return Exchange(command, std::move(data)).command == command::kAckOk;
}

bool NetworkTerminal::NotReached(const std::string& terminal) {
  Close();
  last_failure_ = terminal + ": not available, only TCP/IP terminals are reached here";
  if (failures_) failures_(last_failure_);
  return false;
}

bool NetworkTerminal::Reach(const TerminalLink& link) {
  const std::string machine = std::to_string(link.machine_number);
  switch (link.kind) {
    case LinkKind::kSerial:
      return NotReached("RS232/RS485 terminal " + machine + " on port " +
                        std::to_string(link.port));
    case LinkKind::kUsb:
      return NotReached("USB terminal " + machine);
    case LinkKind::kNetwork:
      break;
  }
  Close();
  where_ = link.address + ":" + std::to_string(link.port);
  last_failure_.clear();
  ending_ = false;
  link_ = std::make_unique<PacketLink>(
      settings_.transport, settings_.connect_timeout, settings_.reply_timeout,
      [this] { return !ending_ && settings_.stop_requested && settings_.stop_requested(); });
  try {
    link_->Open(link.address, link.port);
  } catch (const ProtocolError& e) {
    last_failure_ = e.what();
    Report(last_failure_);
    link_.reset();
    return false;
  }
  session_ = 0;
  reply_ = 0;
  sizes_ = {};
  return true;
}

bool NetworkTerminal::Open(const TerminalLink& link) {
  if (!Reach(link)) return false;
  link_->SetWaitBudget(settings_.wait_budget);
  const bool opened = Guarded([&] {
    Connect();
    if (!Acknowledged(command::kDisableDevice))
      throw ProtocolError("the terminal refused to be disabled");
    ReadFreeSizes();
    return true;
  });
  if (!opened) link_.reset();
  return opened;
}

void NetworkTerminal::Connect() {
  const Packet answer = Exchange(command::kConnect);
  session_ = answer.session;
  if (answer.command == command::kAckUnauthorized) {
    if (!Acknowledged(command::kAuth, ScrambleCommKey(settings_.comm_key, session_)))
      throw ProtocolError("the terminal refused the communication key");
  } else if (answer.command != command::kAckOk) {
    throw ProtocolError("the terminal refused the connection (reply " +
                        std::to_string(answer.command) + ")");
  }
}

void NetworkTerminal::ReadFreeSizes() {
  const Packet answer = Exchange(command::kGetFreeSizes);
  if (answer.command != command::kAckOk)
    throw ProtocolError("the terminal refused to tell its free sizes");
  sizes_ = DecodeFreeSizes(answer.data);
  // Users count too: the 8-byte layout reads the user table as well.
  const auto entries = static_cast<std::int64_t>(sizes_.records) + sizes_.users;
  link_->SetWaitBudget(
      settings_.wait_budget +
      std::chrono::duration_cast<std::chrono::milliseconds>(settings_.wait_per_entry * entries));
}

bool NetworkTerminal::SetEnabled(std::int32_t, bool enabled) {
  return Guarded(
      [&] { return Acknowledged(enabled ? command::kEnableDevice : command::kDisableDevice); });
}

std::optional<std::int32_t> NetworkTerminal::RecordCount(std::int32_t) {
  if (!Linked()) return std::nullopt;
  return sizes_.records;
}

void NetworkTerminal::ReceiveChunk(std::uint32_t size, std::uint16_t reply,
                                   std::vector<std::uint8_t>& buffer) {
  const std::size_t end = buffer.size() + size;
  // The announcement before the data packets carries 8 bytes of its own.
  Packet packet = ReceiveReply(std::max<std::size_t>(size, 8), reply);
  if (packet.command == command::kData) {  // the whole chunk at once
    buffer.insert(buffer.end(), packet.data.begin(), packet.data.end());
  } else if (packet.command == command::kPrepareData) {
    // Data packets follow until the chunk is complete, then an acknowledgement.
    while (buffer.size() < end) {
      packet = ReceiveReply(end - buffer.size(), reply);
      if (packet.command != command::kData)
        throw ProtocolError("chunk ended after " + std::to_string(size - (end - buffer.size())) +
                            " of " + std::to_string(size) + " bytes");
      buffer.insert(buffer.end(), packet.data.begin(), packet.data.end());
    }
    if (ReceiveReply(kMaxPacketData, reply).command != command::kAckOk)
      throw ProtocolError("chunk not acknowledged");
  } else {
    throw ProtocolError("the terminal refused to send a chunk (reply " +
                        std::to_string(packet.command) + ")");
  }
  if (buffer.size() != end)
    throw ProtocolError("chunk of " + std::to_string(size) + " bytes came with another size");
}

std::vector<std::uint8_t> NetworkTerminal::ReadBuffer(std::uint16_t table, std::size_t max_size) {
  const Packet answer = Exchange(command::kPrepareBuffer, EncodePrepareBufferRequest(table));
  const auto check_size = [&](std::size_t size) {
    if (size > max_size)
      throw ProtocolError("the terminal prepared " + std::to_string(size) +
                          " bytes, more than what it holds can fill (" + std::to_string(max_size) +
                          ")");
  };
  // The buffer grows with the bytes that come, never ahead of them on the terminal's word.
  std::vector<std::uint8_t> buffer;
  std::optional<std::uint16_t> free_reply;
  if (answer.command == command::kData) {  // small enough to come with the answer
    check_size(answer.data.size());
    buffer = answer.data;
  } else if (answer.command == command::kAckOk) {
    const std::uint32_t size = PreparedSizeOf(answer.data);
    check_size(size);
    const std::vector<ChunkRequest> chunks = ChunksOf(size);
    // Over TCP requests go out ahead of the answers (the request to free the buffer after the
    // last chunk's), so the terminal sends chunks back to back instead of waiting a round trip
    // for each; over UDP one at a time, each after the answer to the one before, as a burst of
    // datagrams can overflow a receiver's buffer.
    const std::size_t ahead = settings_.transport == Transport::kTcp ? kChunksAhead : 1;
    std::deque<std::uint16_t> pending;
    std::size_t sent = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      for (; sent < chunks.size() && sent < i + ahead; ++sent)
        pending.push_back(SendRequest(command::kReadBufferChunk, EncodeChunkRequest(chunks[sent])));
      if (sent == chunks.size() && ahead > 1 && !free_reply)
        free_reply = SendRequest(command::kFreeData);
      ReceiveChunk(chunks[i].size, pending.front(), buffer);
      pending.pop_front();
    }
  } else {
    throw ProtocolError("the terminal refused to prepare its records (reply " +
                        std::to_string(answer.command) + ")");
  }
  if (!free_reply) free_reply = SendRequest(command::kFreeData);
  if (ReceiveReply(kMaxPacketData, *free_reply).command != command::kAckOk)
    throw ProtocolError("the terminal kept its buffer");
  return buffer;
}

void NetworkTerminal::MapUserSerials(std::vector<NetworkRecord>& records) {
  const auto table = ReadBuffer(command::kUserTableRead, MaxUserTableSize(sizes_.users));
  std::map<std::string, std::string> enrolments;
  for (auto& user : DecodeUserTable(table, sizes_.users))
    enrolments.emplace(std::to_string(user.serial), std::move(user.enrolment));
  std::set<std::string> missing;
  for (auto& record : records) {
    const auto found = enrolments.find(record.enrolment_number);
    if (found != enrolments.end()) {
      record.enrolment_number = found->second;
    } else {
      missing.insert(record.enrolment_number);
    }
  }
  if (missing.empty()) return;
  std::string line = "user serial numbers not in the user table, taken as enrolment numbers:";
  constexpr std::size_t kNamed = 10;
  std::size_t named = 0;
  for (const auto& serial : missing) {
    if (named++ == kNamed) {
      line += " and " + std::to_string(missing.size() - kNamed) + " more";
      break;
    }
    line += " " + serial;
  }
  Report(line);
}

bool NetworkTerminal::LoadRecords(std::int32_t) {
  loaded_.clear();
  next_loaded_ = 0;
  return Guarded([&] {
    // The data may not exceed what the records counted at the open can fill.
    const std::int32_t count = sizes_.records;
    const auto buffer = ReadBuffer(command::kAttendanceLogRead, MaxAttendanceBufferSize(count));
    std::vector<NetworkRecord> records = DecodeAttendanceBuffer(buffer, count);
    if (AttendanceLayout(buffer, count) == RecordLayout::k8) MapUserSerials(records);
    loaded_ = std::move(records);
    return true;
  });
}

std::optional<PunchRecord> NetworkTerminal::NextRecord(std::int32_t) {
  if (!Linked() || next_loaded_ >= loaded_.size()) return std::nullopt;
  return loaded_[next_loaded_++];
}

bool NetworkTerminal::ClearRecords(std::int32_t) {
  return Guarded([&] { return Acknowledged(command::kClearAttendanceLog); });
}

bool NetworkTerminal::FinishDownload(std::int32_t) {
  return Guarded([&] { return Acknowledged(command::kRefreshData); });
}

bool NetworkTerminal::Close() {
  loaded_.clear();
  next_loaded_ = 0;
  if (!link_) return false;
  const bool linked = Linked();
  if (linked) {
    try {
      // The terminal ends the session on the request; its answer is not waited for.
      SendRequest(command::kExit);
    } catch (const ProtocolError&) {
      // It also ends the session on its own when the link goes.
    }
  }
  link_.reset();
  return linked;
}

}  // namespace attendance::network
